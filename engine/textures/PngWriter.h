#pragma once
// PNG files of decoded textures, through stb_image_write with zlib as its compressor.
#include <cstdint>
#include <vector>

#include "textures/TextureImage.h"

namespace vantris::textures {

// The image as PNG bytes, lossless: with at most 256 colours an indexed file (its palette's
// alpha in tRNS, only when some pixel is less than opaque); otherwise RGBA when some pixel is less
// than opaque, RGB when none is.
std::vector<std::uint8_t> EncodePng(const TTextureImage& image);

}  // namespace vantris::textures
