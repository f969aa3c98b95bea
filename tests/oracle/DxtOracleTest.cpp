// DXT decoding equals libsquish's, block for block, on random blocks (which reach both DXT1 modes,
// every index and both DXT5 alpha modes), and for whole generated textures with partial edge blocks.
#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <random>

#include "DictionaryWriter.h"
#include "textures/DxtBlocks.h"
#include "textures/TextureDictionary.h"

namespace vantris::textures {
namespace {

using levelgen::TRasterKind;

// Pairs a decoder with the libsquish flag and raster kind of the same format. Decode writes 64
// bytes, sixteen RGBA pixels, for each block.
struct TFormat {
    const char* Name;
    int SquishFlag;
    std::size_t BlockBytes;
    void (*Decode)(const std::uint8_t*, std::uint8_t*);
    TRasterKind Kind;
};

constexpr TFormat Formats[] = {
    {"DXT1", squish::kDxt1, 8, DecodeDxt1Block, TRasterKind::Dxt1},
    {"DXT3", squish::kDxt3, 16, DecodeDxt3Block, TRasterKind::Dxt3},
    {"DXT5", squish::kDxt5, 16, DecodeDxt5Block, TRasterKind::Dxt5},
};

TEST(DxtOracleTest, RandomBlocksDecodeAsLibsquishDecodesThem) {
    // The fixed seed repeats the same blocks on every run, so a reported block number can be found
    // again.
    std::mt19937_64 random(22);
    for (const TFormat& format : Formats) {
        SCOPED_TRACE(format.Name);
        int differing = 0;
        // Stops a format after five mismatches, so a broken decoder does not print 200000
        // failures.
        for (int n = 0; n < 200000 && differing < 5; ++n) {
            std::uint8_t block[16];
            // All 16 bytes are filled, though DXT1 reads only the first 8. The colour half is the
            // last 8 bytes of a block, so its end points start at offset 0 for DXT1 and at 8 for
            // the others.
            for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
            // Equal end points too, where the DXT1 mode and DXT5's alpha mode turn.
            if (n % 7 == 0) std::memcpy(block + format.BlockBytes - 6, block + format.BlockBytes - 8, 2);
            if (n % 11 == 0 && format.BlockBytes == 16) block[1] = block[0];
            std::uint8_t ours[64], theirs[64];
            format.Decode(block, ours);
            squish::Decompress(theirs, block, format.SquishFlag);
            if (std::memcmp(ours, theirs, 64) != 0) {
                ++differing;
                ADD_FAILURE() << "block " << n << " decodes differently";
            }
        }
    }
}

TEST(DxtOracleTest, GeneratedTexturesDecodeAsLibsquishDecodesThem) {
    for (const TFormat& format : Formats)
        for (const auto& [width, height] : {std::pair{64u, 32u}, {13u, 7u}, {2u, 2u}}) {
            // 13x7 needs 4 by 2 blocks whose right and bottom edges are cut off, and 2x2 lies
            // inside a single block.
            SCOPED_TRACE(std::string(format.Name) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            levelgen::TGeneratedTexture texture =
                levelgen::KnownTexture(format.Kind, width, height, width + height);
            texture.Name = "dxt";
            const std::vector<std::uint8_t> bytes = levelgen::WriteTextureDictionary({&texture, 1});
            const TMemoryBytes source(bytes);
            const TTextureImage image = TTextureDictionary(source).Decode(0);
            std::vector<std::uint8_t> theirs(std::size_t{width} * height * 4);
            // libsquish gets the raw blocks, while our side reads them back out of a written
            // dictionary, so a wrong offset or size there fails this test as well.
            squish::DecompressImage(theirs.data(), static_cast<int>(width), static_cast<int>(height),
                                    texture.Blocks.data(), format.SquishFlag);
            EXPECT_EQ(image.Rgba, theirs);
        }
}

}  // namespace
}  // namespace vantris::textures
