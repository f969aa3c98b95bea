#pragma once
// PNG files of decoded textures, through stb_image_write with zlib as its compressor.
#include <cstdint>
#include <vector>

#include "textures/TextureImage.h"

namespace vantris::textures {

// The image as PNG bytes: RGBA when any pixel is less than opaque, RGB otherwise.
std::vector<std::uint8_t> EncodePng(const TTextureImage& image);

}  // namespace vantris::textures
