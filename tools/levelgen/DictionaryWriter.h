#pragma once
// Writes RenderWare texture dictionaries of Direct3D 8 and 9 textures from known images, in every
// raster format the converter reads, for tests and benchmarks. Shares no code with the decoders.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "StreamBuilder.h"

namespace vantris::levelgen {

enum class TRasterKind {
    C1555,
    C565,
    C4444,
    LUM8,
    C8888,
    C888,     // 32 bits a pixel, the fourth byte unused (X8R8G8B8)
    C888_24,  // 24 bits a pixel
    C555,
    Palette8,
    Palette4,
    Dxt1,
    Dxt3,
    Dxt5,
};

inline constexpr TRasterKind AllRasterKinds[] = {
    TRasterKind::C1555,    TRasterKind::C565,     TRasterKind::C4444,   TRasterKind::LUM8,
    TRasterKind::C8888,    TRasterKind::C888,     TRasterKind::C888_24, TRasterKind::C555,
    TRasterKind::Palette8, TRasterKind::Palette4, TRasterKind::Dxt1,    TRasterKind::Dxt3,
    TRasterKind::Dxt5};

const char* RasterKindName(TRasterKind kind);
bool IsDxt(TRasterKind kind);

struct TGeneratedTexture {
    std::string Name;
    TRasterKind Kind = TRasterKind::C8888;
    std::uint32_t Platform = 9;  // 8 (Direct3D 8) or 9 (Direct3D 9)
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    // Lossless kinds: the image, RGBA rows top to bottom, which the kind must hold exactly.
    std::vector<std::uint8_t> Rgba;
    // DXT kinds: the blocks as stored, left to right, top to bottom.
    std::vector<std::uint8_t> Blocks;
    // Also write the smaller levels (halved, of whatever bytes), as mipmapped textures carry them.
    bool Mipmaps = false;
    // 4-bit palettes: one index a byte instead of two.
    bool UnpackedIndices = false;
};

// An image of `kind` made from `seed`: every channel holds only values the kind keeps exactly
// (5-bit values repeated into 8 bits, grey for LUM8, few colours for palettes, ...). For DXT kinds,
// random blocks. `Name` is set by the caller.
TGeneratedTexture KnownTexture(TRasterKind kind, std::uint32_t width, std::uint32_t height,
                               std::uint64_t seed, std::uint32_t platform = 9);

// The Texture Native chunk of one texture; throws std::invalid_argument when the image does not fit
// its kind (more colours than the palette holds, a value the format cannot keep).
void WriteTextureNative(TStreamBuilder& stream, const TGeneratedTexture& texture);

// A whole dictionary: Struct with the count (and device id 0), the natives, an empty Extension.
std::vector<std::uint8_t> WriteTextureDictionary(std::span<const TGeneratedTexture> textures,
                                                 std::uint32_t stamp = 0x1C020001);

}  // namespace vantris::levelgen

namespace vantris::levelgen {

// A PS2 Texture Native of 8-bit indices sent to the GS as a 32-bit image of half the width and
// height (so laid out as the GS keeps them), with a 256-entry palette in CSM1 order, each behind
// a GS transfer header; `swizzled` holds the indices as sent, `palette` the entries as stored.
void WritePs2Native8(TStreamBuilder& stream, const std::string& name, std::uint32_t width,
                     std::uint32_t height, std::span<const std::uint8_t> swizzled,
                     std::span<const std::uint8_t> palette);

}  // namespace vantris::levelgen
