#include "textures/PngWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <new>

namespace {

// stb's own deflate gives larger files than zlib at the same speed; the returned buffer is
// freed by stb with free().
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int quality) {
    uLongf bound = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) return nullptr;
    if (compress2(out, &bound, data, static_cast<uLong>(length), quality) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(bound);
    return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS ZlibCompress
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace vantris::textures {

namespace {

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TTextureImage& image) {
    const bool alpha = image.HasAlpha();
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* pixels = image.Rgba.data();
    if (!alpha) {
        const std::size_t count = std::size_t{image.Width} * image.Height;
        rgb.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = image.Rgba[i * 4 + c];
        pixels = rgb.data();
    }
    std::vector<std::uint8_t> png;
    const int width = static_cast<int>(image.Width), height = static_cast<int>(image.Height);
    if (!stbi_write_png_to_func(Append, &png, width, height, channels, pixels, width * channels))
        throw std::bad_alloc();
    return png;
}

}  // namespace vantris::textures
