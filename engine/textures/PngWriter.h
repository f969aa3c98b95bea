#pragma once
// PNG files of decoded textures, written a band of rows at a time with zlib compressing: an image
// is never held whole, and no size is formed in fewer bits than the largest image needs.
#include <cstdint>
#include <functional>
#include <vector>

#include "textures/TextureImage.h"
#include "textures/TextureRaster.h"

namespace vantris::textures {

// Where a PNG's bytes go, a chunk at a time.
class TPngSink {
public:
    virtual ~TPngSink() = default;
    virtual void Write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// An image's rows: `Rows(first, count, rgba)` writes rows first to first + count - 1 as RGBA,
// Width * 4 bytes a row; it is asked for bands of BandRows rows (fewer at the bottom), top to
// bottom, twice over.
struct TImageRows {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t BandRows = 1;
    std::function<void(std::uint32_t first, std::uint32_t count, std::uint8_t* rgba)> Rows;
};

TImageRows RowsOf(const TTextureRaster& raster);
TImageRows RowsOf(const TTextureImage& image);

// Writes the image as PNG, lossless: with at most 256 colours an indexed file (its palette's alpha
// in tRNS, only when some pixel is less than opaque); otherwise RGBA when some pixel is less than
// opaque, RGB when none is. Returns what its alpha holds. The first pass over the rows counts the
// colours and reads the alpha, the second writes them; memory is a few rows.
TAlphaKind WritePng(const TImageRows& image, TPngSink& sink);

// The image as PNG bytes, as WritePng writes them.
std::vector<std::uint8_t> EncodePng(const TTextureImage& image);

}  // namespace vantris::textures
