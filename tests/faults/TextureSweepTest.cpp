// Damaged copies of a small dictionary holding one texture of every format the reader knows
// (PC's thirteen and a PS2 one): every truncation and every byte changed to three values. Each
// decoding of every texture, and its PNG, ends normally or with the run's error, never otherwise.
//
// VANTRIS_SWEEP_STRIDE=N takes every N-th case only, for slow builds (sanitizers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "DictionaryWriter.h"
#include "RunError.h"
#include "textures/PngWriter.h"
#include "textures/TextureDictionary.h"

namespace vantris::textures {
namespace {

std::size_t Stride() {
    const char* text = std::getenv("VANTRIS_SWEEP_STRIDE");
    const long stride = text ? std::strtol(text, nullptr, 10) : 1;
    return stride > 1 ? static_cast<std::size_t>(stride) : 1;
}

std::vector<std::uint8_t> SmallDictionary() {
    levelgen::TStreamBuilder stream;
    std::vector<levelgen::TGeneratedTexture> textures;
    std::uint64_t seed = 1;
    for (const levelgen::TRasterKind kind : levelgen::AllRasterKinds) {
        textures.push_back(levelgen::KnownTexture(kind, 4, 2, seed, seed % 2 ? 9 : 8));
        textures.back().Name = levelgen::RasterKindName(kind);
        ++seed;
    }
    std::mt19937 random(5);
    std::vector<std::uint8_t> swizzled(16 * 16), palette(256 * 4);
    for (auto& b : swizzled) b = static_cast<std::uint8_t>(random());
    for (auto& b : palette) b = static_cast<std::uint8_t>(random());
    stream.Chunk(0x16, [&](levelgen::TStreamBuilder& d) {
        d.Chunk(0x1, [&](levelgen::TStreamBuilder& s) {
            s.Word(static_cast<std::uint16_t>(textures.size() + 1)).Word(0);
        });
        for (const auto& texture : textures) levelgen::WriteTextureNative(d, texture);
        levelgen::WritePs2Native8(d, "ps2", 16, 16, swizzled, palette);
        d.Chunk(0x3);
    });
    return stream.Data();
}

// The textures that decoded; the run's error is the only failure allowed.
std::size_t DecodeEverything(const std::vector<std::uint8_t>& bytes) {
    std::size_t decoded = 0;
    try {
        const TMemoryBytes source(bytes);
        const TTextureDictionary dictionary(source);
        for (std::size_t i = 0; i < dictionary.Count(); ++i) {
            try {
                const TTextureImage image = dictionary.Decode(i);
                if (image.Rgba.size() != std::size_t{image.Width} * image.Height * 4)
                    ADD_FAILURE() << "short image";
                EncodePng(image);
                ++decoded;
            } catch (const TRunError&) {
            }
        }
    } catch (const TRunError&) {
    }
    return decoded;
}

TEST(TextureSweepTest, TruncationsAndByteChangesEndInTheRunsError) {
    const std::vector<std::uint8_t> whole = SmallDictionary();
    ASSERT_EQ(DecodeEverything(whole), std::size(levelgen::AllRasterKinds) + 1);
    const std::size_t stride = Stride();
    for (std::size_t length = 0; length < whole.size(); length += stride)
        DecodeEverything(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
    std::vector<std::uint8_t> changed = whole;
    for (std::size_t at = 0; at < whole.size(); at += stride)
        for (const std::uint8_t value :
             {std::uint8_t(whole[at] ^ 0x80), std::uint8_t{0}, std::uint8_t{0xFF}}) {
            changed[at] = value;
            DecodeEverything(changed);
            changed[at] = whole[at];
        }
}

}  // namespace
}  // namespace vantris::textures
