/*
 * Turns a checked raster into RGBA rows, and classifies its alpha by passing those rows through a
 * one-band buffer. Block, plain and PS2 colour formats go to their own decoders; indexed ones are
 * resolved here through the palette. Neither step checks bounds, so the raster must be validated
 * first.
 */
#include "textures/TextureRaster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "textures/RasterDecoders.h"

namespace vantris::textures {

void TTextureRaster::Rows(std::uint32_t first, std::uint32_t count, std::uint8_t* rgba) const {
    const std::size_t width = Width;
    switch (Kind) {
        case TRasterKind::None:
            return;
        case TRasterKind::Dxt1:
        case TRasterKind::Dxt3:
        case TRasterKind::Dxt5:
        case TRasterKind::PcPlain:
            PcRasterRows(*this, first, count, rgba);
            return;
        case TRasterKind::Ps2Colour32:
        case TRasterKind::Ps2Colour16:
            Ps2RasterRows(*this, first, count, rgba);
            return;
        default:
            break;
    }
    for (std::uint32_t y = first; y < first + count; ++y)
        for (std::uint32_t x = 0; x < Width; ++x, rgba += 4) {
            unsigned index;
            switch (Kind) {
                case TRasterKind::PcPacked4: {
                    // Rows round up to whole bytes: at width 5 each takes 3, so pixel (3, 1) is
                    // the high half of byte 4.
                    const std::uint8_t pair = Pixels[std::size_t{y} * ((width + 1) / 2) + x / 2];
                    index = x % 2 ? pair >> 4 : pair & 0xF;
                    break;
                }
                case TRasterKind::Ps2Packed4: {
                    // Counted across the whole level, so a row can start mid-byte: at width 5,
                    // pixel (0, 1) is i = 5, the high half of byte 2.
                    const std::size_t i = std::size_t{y} * width + x;
                    index = (Pixels[i / 2] >> (4 * (i % 2))) & 0xF;
                    break;
                }
                case TRasterKind::Ps2Swizzled8:
                    index = Ps2SwizzledIndex(*this, x, y);
                    break;
                default:
                    index = Pixels[std::size_t{y} * width + x];
                    break;
            }
            std::memcpy(rgba, Palette[index], 4);
        }
}

TAlphaKind TTextureRaster::AlphaKind() const {
    const std::uint32_t band = BandRows();
    std::vector<std::uint8_t> rgba(std::size_t{band} * Width * 4);
    TAlphaKind kind = TAlphaKind::Opaque;
    for (std::uint32_t first = 0; first < Height; first += band) {
        // The last band may be short: DXT at height 10 gives 4, 4 and 2 rows.
        const std::uint32_t count = std::min(band, Height - first);
        Rows(first, count, rgba.data());
        for (std::size_t i = 3; i < std::size_t{count} * Width * 4; i += 4) {
            if (rgba[i] == 255) continue;
            // One in-between value settles the answer, while a clear pixel cannot, since a graded
            // one may follow.
            if (rgba[i] != 0) return TAlphaKind::Graded;
            kind = TAlphaKind::Cutout;
        }
    }
    return kind;
}

}  // namespace vantris::textures
