#include "textures/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// zlib's level for every PNG (its default): level 8 took twice the time for 0.3% smaller files
// on generated textures. stb's own setting is a global that threads would share.
constexpr int PngCompressionLevel = 6;

// stb's own deflate gives larger files than zlib at the same speed; the returned buffer is
// freed by stb with free().
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int /*quality*/) {
    uLongf bound = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) return nullptr;
    if (compress2(out, &bound, data, static_cast<uLong>(length), PngCompressionLevel) != Z_OK) {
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

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

// The image's colours when it has at most 256, translucent ones first (so that the tRNS chunk
// stops at the last of them), each pixel's index beside; nothing for more colours.
struct TPalette {
    std::vector<std::uint32_t> Colours;  // RGBA bytes in memory order
    std::vector<std::uint8_t> Indices;
    std::size_t Translucent = 0;
};

bool MakePalette(const TTextureImage& image, TPalette& palette) {
    // Open addressing over 1024 slots: at most 257 colours are ever stored.
    constexpr std::size_t Slots = 1024;
    std::uint32_t keys[Slots];
    std::int16_t values[Slots];
    std::fill(std::begin(values), std::end(values), std::int16_t{-1});
    const std::size_t count = std::size_t{image.Width} * image.Height;
    std::vector<std::uint8_t> firstSeen(count);
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t colour;
        std::memcpy(&colour, &image.Rgba[i * 4], 4);
        std::size_t slot = (colour * 2654435761u) >> 22;
        while (values[slot] >= 0 && keys[slot] != colour) slot = (slot + 1) & (Slots - 1);
        if (values[slot] < 0) {
            if (colours.size() == 256) return false;
            keys[slot] = colour;
            values[slot] = static_cast<std::int16_t>(colours.size());
            colours.push_back(colour);
        }
        firstSeen[i] = static_cast<std::uint8_t>(values[slot]);
    }
    // Translucent colours first, each group in the order the colours first appear.
    std::uint8_t order[256];
    std::size_t next = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t c = 0; c < colours.size(); ++c) {
            const bool translucent = (colours[c] >> 24) != 255;
            if (translucent == (pass == 0)) {
                order[c] = static_cast<std::uint8_t>(next++);
                palette.Colours.push_back(colours[c]);
                if (translucent) ++palette.Translucent;
            }
        }
    palette.Indices.resize(count);
    for (std::size_t i = 0; i < count; ++i) palette.Indices[i] = order[firstSeen[i]];
    return true;
}

// An indexed PNG: IHDR, PLTE, tRNS when a colour is translucent, IDAT, IEND; each row unfiltered,
// as the PNG standard advises for palette images.
std::vector<std::uint8_t> EncodeIndexed(const TTextureImage& image, const TPalette& palette) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, image.Width);
    PutBigEndian(header, image.Height);
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit indices, palette colour type
    PutChunk(png, "IHDR", header.data(), header.size());
    std::vector<std::uint8_t> colours, alphas;
    for (const std::uint32_t colour : palette.Colours)
        for (int c = 0; c < 3; ++c) colours.push_back(static_cast<std::uint8_t>(colour >> (8 * c)));
    PutChunk(png, "PLTE", colours.data(), colours.size());
    for (std::size_t i = 0; i < palette.Translucent; ++i)
        alphas.push_back(static_cast<std::uint8_t>(palette.Colours[i] >> 24));
    if (!alphas.empty()) PutChunk(png, "tRNS", alphas.data(), alphas.size());
    std::vector<std::uint8_t> rows;
    rows.reserve((std::size_t{image.Width} + 1) * image.Height);
    for (std::uint32_t y = 0; y < image.Height; ++y) {
        rows.push_back(0);
        const auto* row = &palette.Indices[std::size_t{y} * image.Width];
        rows.insert(rows.end(), row, row + image.Width);
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, rows.data(), static_cast<uLong>(rows.size()),
                  PngCompressionLevel) != Z_OK)
        throw std::bad_alloc();
    PutChunk(png, "IDAT", compressed.data(), size);
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TTextureImage& image) {
    // Up to 256 colours, as every paletted texture has, an indexed file is far smaller.
    if (TPalette palette; MakePalette(image, palette)) return EncodeIndexed(image, palette);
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
