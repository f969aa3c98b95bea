#pragma once
// A texture's full-size level as the file holds it, checked whole before any pixel is decoded:
// its format, its size and the bytes that back them. It gives its pixels as RGBA rows, a band at
// a time, so that an image is never held whole: what a texture costs is the bytes of its Texture
// Native, whatever its size.
#include <cstdint>
#include <span>

#include "textures/TextureImage.h"

namespace vantris::textures {

enum class TRasterKind : std::uint8_t {
    None,
    Dxt1,
    Dxt3,
    Dxt5,
    PcPlain,       // 1 to 4 bytes a pixel, in one of the PC pixel formats
    PcPacked4,     // two 4-bit indices a byte, the first pixel in the low half; rows start on a byte
    Indices8,      // one index a byte
    Ps2Packed4,    // two 4-bit indices a byte, the first pixel in the low half, rows not padded
    Ps2Swizzled8,  // 8-bit indices sent to the GS as a 32-bit image of half the width and height
    Ps2Colour32,   // RGBA, alpha 0 to 128
    Ps2Colour16,   // 1555, red in the low bits
};

struct TTextureRaster {
    TRasterKind Kind = TRasterKind::None;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::span<const std::uint8_t> Pixels;  // the level's bytes, all that the size and format need
    // PcPlain: the pixel format (bits 8-11 of the raster format), bytes a pixel, and the Direct3D
    // formats that ignore the stored alpha.
    std::uint32_t PixelFormat = 0;
    std::uint32_t BytesPerPixel = 0;
    bool Opaque8888 = false;
    bool Opaque1555 = false;
    // Indexed kinds: the palette as RGBA, every index of the level below its entries.
    std::uint8_t Palette[256][4] = {};

    // Rows a band holds: the decoders give whole bands at once (four rows for DXT blocks).
    std::uint32_t BandRows() const {
        return Kind == TRasterKind::Dxt1 || Kind == TRasterKind::Dxt3 || Kind == TRasterKind::Dxt5 ? 4 : 1;
    }
    // Rows first to first + count - 1 (within the image) as RGBA into `rgba`, Width * 4 bytes a row.
    void Rows(std::uint32_t first, std::uint32_t count, std::uint8_t* rgba) const;
    // What the pixels' alpha holds, read a band at a time.
    TAlphaKind AlphaKind() const;
};

}  // namespace vantris::textures
