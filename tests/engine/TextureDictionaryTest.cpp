// Texture dictionaries: generated ones of every PC raster format decode to the images they were
// made from; damage is refused with what and where; the PS2 layout; the sample dictionaries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DictionaryWriter.h"
#include "RunError.h"
#include "StreamBuilder.h"
#include "textures/DxtBlocks.h"
#include "textures/PngWriter.h"
#include "textures/RasterDecoders.h"
#include "textures/TextureDictionary.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace vantris::textures {
namespace {

using levelgen::TGeneratedTexture;
using levelgen::TRasterKind;
using levelgen::TStreamBuilder;

// Takes the path the other tests rely on: wrap the bytes, open the dictionary, decode the textures
// in file order. A TRunError from either opening or decoding passes through to the caller.
std::vector<TTextureImage> DecodeAll(const std::vector<std::uint8_t>& bytes) {
    const TMemoryBytes source(bytes);
    const TTextureDictionary dictionary(source);
    std::vector<TTextureImage> images;
    for (std::size_t i = 0; i < dictionary.Count(); ++i) images.push_back(dictionary.Decode(i));
    return images;
}

// Decodes everything and returns the refusal's text. Damage found on opening and damage found on
// decoding both end up here; an exception of another type is not caught and fails the test.
std::string FailureOf(const std::vector<std::uint8_t>& bytes) {
    try {
        DecodeAll(bytes);
    } catch (const TRunError& error) {
        return error.what();
    }
    // Nothing was refused. The empty string matches none of the expected messages, so damage that
    // goes unnoticed shows up as a failed comparison.
    return {};
}

// Writes a known image in each lossless format, size and platform, reads it back and expects the
// same RGBA bytes, so writer and decoder must agree exactly.
TEST(TextureDictionaryTest, EveryLosslessFormatDecodesToItsImage) {
    // Odd sizes catch a row stride or a half byte of 4-bit indices taken wrong.
    for (const TRasterKind kind : levelgen::AllRasterKinds) {
        // DXT does not keep the exact pixels, so those formats are compared with the block
        // decoders in a test of their own.
        if (levelgen::IsDxt(kind)) continue;
        for (const std::uint32_t platform : {8u, 9u})
            for (const auto& [width, height] : {std::pair{16u, 8u}, {5u, 3u}, {1u, 1u}}) {
                SCOPED_TRACE(std::string(levelgen::RasterKindName(kind)) + " platform " +
                             std::to_string(platform) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                // The last argument differs for each size and platform: 16 wide on platform 8
                // gives 120, 5 wide on platform 9 gives 44.
                TGeneratedTexture texture = levelgen::KnownTexture(kind, width, height, width * 7 + platform);
                texture.Platform = platform;
                texture.Name = "Known_" + std::string(levelgen::RasterKindName(kind));
                // A 1x1 image has no smaller level. For the others the checks below also show that
                // the first level is the one decoded, not a mipmap.
                texture.Mipmaps = width > 1;
                const auto images = DecodeAll(levelgen::WriteTextureDictionary({&texture, 1}));
                // Fatal, because the lines below index the first image.
                ASSERT_EQ(images.size(), 1u);
                EXPECT_EQ(images[0].Name, texture.Name);
                EXPECT_EQ(images[0].Width, width);
                EXPECT_EQ(images[0].Height, height);
                EXPECT_EQ(images[0].Rgba, texture.Rgba);
            }
    }
}

// The same 4-bit palette image, stored with a whole byte for each index. At 7 pixels a row, packed
// indices would end in half a byte and unpacked ones do not, so reading one layout as the other
// gives wrong pixels.
TEST(TextureDictionaryTest, FourBitIndicesOneToAByteDecodeAlike) {
    TGeneratedTexture texture = levelgen::KnownTexture(TRasterKind::Palette4, 7, 5, 3);
    texture.UnpackedIndices = true;
    EXPECT_EQ(DecodeAll(levelgen::WriteTextureDictionary({&texture, 1}))[0].Rgba, texture.Rgba);
}

// Blocks are 4x4, so 6 by 10 pixels take 2 by 3 blocks, and the right column and bottom row reach
// outside the image. The decoder must use those blocks yet drop the pixels beyond the edge.
TEST(TextureDictionaryTest, DxtTexturesCoverEdgeBlocksAndKeepTheirSize) {
    for (const TRasterKind kind : {TRasterKind::Dxt1, TRasterKind::Dxt3, TRasterKind::Dxt5})
        for (const std::uint32_t platform : {8u, 9u}) {
            TGeneratedTexture texture = levelgen::KnownTexture(kind, 6, 10, 11, platform);
            const auto images = DecodeAll(levelgen::WriteTextureDictionary({&texture, 1}));
            // 240 bytes, the image's own size; whole blocks would give 8 by 12 pixels, or 384
            // bytes.
            ASSERT_EQ(images[0].Rgba.size(), 6u * 10 * 4);
            // Pixel (5, 9) is in the last block, at its (1, 1): byte 4 of the block's indices, bits 2-3.
            std::uint8_t block[64];
            // Steps back one block from the end: 8 bytes for DXT1, 16 for DXT3 and DXT5. This
            // holds as long as Blocks ends with the first level's last block.
            const std::uint8_t* last =
                texture.Blocks.data() + texture.Blocks.size() - (kind == TRasterKind::Dxt1 ? 8 : 16);
            (kind == TRasterKind::Dxt1   ? textures::DecodeDxt1Block
             : kind == TRasterKind::Dxt3 ? textures::DecodeDxt3Block
                                         : textures::DecodeDxt5Block)(last, block);
            // Pixel (5, 9) is the image's last, at byte (9 * 6 + 5) * 4 = 236, and lies at (1, 1)
            // in its block, at byte 20 of the decoded 64. The expected value comes from the block
            // decoder because DXT loses detail.
            EXPECT_EQ(0, std::memcmp(&images[0].Rgba[(9 * 6 + 5) * 4], block + (1 * 4 + 1) * 4, 4));
        }
}

TEST(TextureDictionaryTest, DxtOneBitAlphaAndFourColourModes) {
    // First colour white, second black: four colours. Swapped: three colours and transparent black.
    const std::uint8_t fourColours[8] = {0xFF, 0xFF, 0x00, 0x00, 0b11100100, 0, 0, 0};
    // DXT1 picks its mode by comparing the two 16-bit colours: first greater than second means
    // four colours, otherwise three and transparent black. The index byte 0b11100100 is read from
    // its low bits, so the first four pixels use codes 0, 1, 2 and 3.
    const std::uint8_t threeColours[8] = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
    std::uint8_t rgba[64];
    DecodeDxt1Block(fourColours, rgba);
    EXPECT_EQ(rgba[0], 255);       // code 0: white
    EXPECT_EQ(rgba[4], 0);         // code 1: black
    // 2 * 255 / 3 = 170.
    EXPECT_EQ(rgba[8], 170);       // code 2: two thirds white
    EXPECT_EQ(rgba[12 + 3], 255);  // code 3 opaque
    DecodeDxt1Block(threeColours, rgba);
    // 255 / 2 cut down to a whole number; rounding up to 128 would fail here.
    EXPECT_EQ(rgba[8], 127);  // code 2: half way
    EXPECT_EQ(rgba[12], 0);
    EXPECT_EQ(rgba[12 + 3], 0);  // code 3: transparent black
}

// A dictionary whose one texture is `native`'s bytes, for damaged cases.
std::vector<std::uint8_t> WithNative(const std::function<void(TStreamBuilder&)>& native,
                                     std::uint16_t count = 1) {
    TStreamBuilder stream;
    stream.Chunk(0x16, [&](TStreamBuilder& d) {
        // The count is written as asked, while exactly one native follows whatever it says.
        d.Chunk(0x1, [&](TStreamBuilder& s) { s.Word(count).Word(0); });
        d.Chunk(0x15, [&](TStreamBuilder& n) { native(n); });
    });
    return stream.Data();
}

// The undamaged base that several tests patch at fixed byte offsets. Its 4 by 4 pixels of 4 bytes
// make 64 bytes, from byte 144 to 208 of a 232-byte file. Another size or name here would change
// the offsets or messages those tests expect.
std::vector<std::uint8_t> Good8888() {
    TGeneratedTexture texture = levelgen::KnownTexture(TRasterKind::C8888, 4, 4, 1);
    texture.Name = "wall";
    return levelgen::WriteTextureDictionary({&texture, 1});
}

// Each damaged case but the empty and the shortened one changes a single 32-bit word of a good
// dictionary, so the expected message can be traced to that word. Offsets in the messages count
// from the start of the file.
TEST(TextureDictionaryTest, DamageIsRefusedSayingWhatAndWhere) {
    std::vector<std::uint8_t> good = Good8888();
    // Works on a copy, so the cases do not affect each other. The word is written in the host's
    // byte order, which must be little-endian to match the file. At 132 the low half is the width
    // and the high half the height: 0x00040040 is 64 by 4 pixels, which need 64 * 4 * 4 = 1024
    // bytes where 64 are stored.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    // Natives start at 28: header 12, Struct 12 + 4. The native's Struct body starts at 52.
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        const char* Message;
    } cases[] = {
        {"empty", {}, "not a texture dictionary: the file holds only 0 bytes, fewer than one chunk header"},
        {"a world", patched(0, 0xB),
         "not a texture dictionary: the first chunk at byte 0 has type 0xB, not 0x16"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
         "cut short: the Texture Dictionary at byte 0 says it ends at byte 232, but the file ends at byte "
         "231"},
        {"count too high", patched(24, 2),
         "damaged: the Texture Dictionary's Struct at byte 12 counts 2 textures, but 1 Texture Natives "
         "follow"},
        {"native too long", patched(32, 0xFFFFFF00),
         "damaged: the Texture Native at byte 28 says it ends at byte 4294967080, past the end of its "
         "Texture "
         "Dictionary at byte 232"},
        {"Xbox", patched(52, 5),
         "unsupported: the Texture Native at byte 28 is for platform 5 (Xbox); only PC (Direct3D 8 and 9) "
         "and PS2 "
         "dictionaries are read"},
        {"GameCube", patched(52, 6),
         "unsupported: the Texture Native at byte 28 is for platform 6 (GameCube); only PC (Direct3D 8 and "
         "9) and "
         "PS2 dictionaries are read"},
        {"wider than its pixels", patched(132, 0x00040040),
         "damaged: the texture Struct at byte 40: its first level at byte 140 holds 64 bytes, but its size "
         "and "
         "format need 1024"},
        {"level longer than its Struct", patched(140, 1000),
         "damaged: the texture's first level at byte 144 needs 1000 bytes, but only 64 remain in its chunk"},
        {"no width", patched(132, 0x00040000),
         "damaged: the texture \"wall\" at byte 40 is 0 by 4 pixels at byte 132"},
    };
    // A mismatch is not fatal, so one run reports every case that differs, by its What.
    for (const TCase& c : cases) EXPECT_EQ(FailureOf(c.Bytes), c.Message) << c.What;
}

// A dictionary's messages name its own chunk types and give any other by its number, a world's
// types among them: a Texture is "chunk of type 0x6" here.
TEST(TextureDictionaryTest, ChunksAreNamedAsTheDictionaryKnowsThem) {
    const struct {
        std::uint32_t Type;
        const char* Name;
    } cases[] = {
        {0x15, "Texture Native"},
        {0x16, "Texture Dictionary"},
        {0x1, "Struct"},
        {0x2, "String"},
        {0x3, "Extension"},
        {0x6, "chunk of type 0x6"},
        {0xB, "chunk of type 0xB"},
        {0x50E, "chunk of type 0x50E"},
        {0xFFFFFFFF, "chunk of type 0xFFFFFFFF"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each type, so that two header words are all that is wrong.
        std::vector<std::uint8_t> bytes = Good8888();
        const std::uint32_t tooLong = 0xFFFFFF00;
        std::memcpy(&bytes[28], &c.Type, 4);  // the native's header
        // The size is what gets the chunk refused; its type only decides the name in the message.
        // The end is 28 + 12 + 0xFFFFFF00 = 4294967080.
        std::memcpy(&bytes[32], &tooLong, 4);
        EXPECT_EQ(FailureOf(bytes), std::string("damaged: the ") + c.Name +
                                        " at byte 28 says it ends at byte 4294967080, past the end of its "
                                        "Texture Dictionary at byte 232")
            << std::hex << c.Type;
    }
    // Inside a native, read from memory: its first chunk must be its Struct.
    std::vector<std::uint8_t> bytes = Good8888();
    const std::uint32_t texture = 0x6;
    // Byte 40 is the header of the native's first chunk. Its size is left as it was, so the type
    // alone is refused.
    std::memcpy(&bytes[40], &texture, 4);
    EXPECT_EQ(FailureOf(bytes),
              "damaged: the Texture Native at byte 28 begins with a chunk of type 0x6 at byte 40, not its "
              "Struct");
}

// Passes 0 as the writer's second argument, which the other tests leave at its default, and
// expects the pixels to come out unchanged.
TEST(TextureDictionaryTest, VersionStampZeroAndExtraChunksAreRead) {
    TGeneratedTexture texture = levelgen::KnownTexture(TRasterKind::C565, 8, 8, 5);
    texture.Name = "at_rest";
    const auto images = DecodeAll(levelgen::WriteTextureDictionary({&texture, 1}, 0));
    EXPECT_EQ(images[0].Rgba, texture.Rgba);
}

// Opening a dictionary and asking for a name must not depend on the pixel data. The level size
// that makes Decode throw leaves the constructor and NameOf working.
TEST(TextureDictionaryTest, NameAloneIsReadWithoutThePixels) {
    std::vector<std::uint8_t> bytes = Good8888();
    const std::uint32_t tooLong = 1000;  // the first level's size, past its Struct
    std::memcpy(&bytes[140], &tooLong, 4);
    const TMemoryBytes source(bytes);
    const TTextureDictionary dictionary(source);
    EXPECT_EQ(dictionary.NameOf(0), "wall");
    EXPECT_THROW(dictionary.Decode(0), TRunError);
}

// The PS2 native: Struct "PS2\0", name, mask, raster Struct { header Struct, data Struct }.
std::vector<std::uint8_t> Ps2Dictionary(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                        std::uint32_t rasterFormat, const std::vector<std::uint8_t>& pixels,
                                        const std::vector<std::uint8_t>& palette, bool withSampling = true) {
    return WithNative([&](TStreamBuilder& n) {
        n.Chunk(0x1, [&](TStreamBuilder& s) {
            // The length is given because a string built from the bare literal would stop at the
            // zero byte and lose the fourth character.
            s.Text(std::string("PS2\0", 4));
            // Without this word the Struct's body is 4 bytes long, and a reader has to take the
            // flags as absent.
            if (withSampling) s.UInt32(0x1102);
        });
        n.Chunk(0x2, [](TStreamBuilder& s) { s.Text(std::string("ps2tex\0\0", 8)); });
        n.Chunk(0x2, [](TStreamBuilder& s) { s.Zeros(4); });
        n.Chunk(0x1, [&](TStreamBuilder& r) {
            r.Chunk(0x1, [&](TStreamBuilder& h) {
                h.UInt32(width).UInt32(height).UInt32(depth).UInt32(rasterFormat);
                // The header's body is 64 bytes: four words, 32 zeros and four more words, the
                // first two of these being the byte sizes of the pixels and the palette.
                h.Zeros(32).UInt32(static_cast<std::uint32_t>(pixels.size()));
                h.UInt32(static_cast<std::uint32_t>(palette.size())).UInt32(0).UInt32(0);
            });
            // Pixels and palette share one Struct with nothing between them, so the palette's
            // start follows from the pixel size given in the header.
            r.Chunk(0x1, [&](TStreamBuilder& d) {
                for (std::uint8_t b : pixels) d.Byte(b);
                for (std::uint8_t b : palette) d.Byte(b);
            });
        });
        n.Chunk(0x3);
    });
}

// Stores each palette entry where an 8-bit PS2 palette keeps it, then shows all 256 in order, so
// pixel i must come out as entry i. A decoder that skips the reordering fails from entry 8 on.
TEST(TextureDictionaryTest, Ps2PaletteInCsm1OrderAndAlphaOf128) {
    // Index i shows palette entry i; entry i is stored where CSM1 puts it.
    std::vector<std::uint8_t> indices(16 * 16);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> palette(256 * 4);
    for (unsigned i = 0; i < 256; ++i) {
        // Swaps bits 3 and 4 of the index: entry 8 is stored at 16, entry 16 at 8, while 0 to 7
        // and 24 to 31 stay in place. The swap undoes itself, so the same formula serves for
        // writing and reading.
        const unsigned stored = (i & ~0x18u) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
        palette[stored * 4] = static_cast<std::uint8_t>(i);
        // Three alphas in turn, with 128 as the PS2's full opacity: 128 must become 255, 64
        // becomes 128, and 0 stays 0.
        palette[stored * 4 + 3] = static_cast<std::uint8_t>(i % 3 == 0 ? 128 : i % 3 == 1 ? 64 : 0);
    }
    const auto images = DecodeAll(Ps2Dictionary(16, 16, 8, 0x2504, indices, palette));
    ASSERT_EQ(images[0].Name, "ps2tex");
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(images[0].Rgba[i * 4], i);
        EXPECT_EQ(images[0].Rgba[i * 4 + 3], i % 3 == 0 ? 255 : i % 3 == 1 ? 128 : 0) << i;
    }
}

// Byte 0x10 holds index 0 in its low half and 1 in its high half, so taking the low half first
// gives 0, 1, 2 and so on to 7. Taking the high half first would give 1, 0, 3, 2.
TEST(TextureDictionaryTest, Ps2FourBitIndicesTakeTheLowHalfFirstAndKeepTheirPaletteOrder) {
    // 4x2 pixels showing entries 0..7; the 16-entry palette is not in CSM1 order (that is 8-bit's).
    const std::vector<std::uint8_t> pixels = {0x10, 0x32, 0x54, 0x76};
    std::vector<std::uint8_t> palette(16 * 4);
    for (unsigned i = 0; i < 16; ++i)
        palette[i * 4] = static_cast<std::uint8_t>(i * 10), palette[i * 4 + 3] = 128;
    const auto images = DecodeAll(Ps2Dictionary(4, 2, 4, 0x4504, pixels, palette));
    for (unsigned i = 0; i < 8; ++i) {
        // Entry i has red i * 10, at most 150 for the 16 entries, so it fits in a byte and tells
        // the entries apart.
        EXPECT_EQ(images[0].Rgba[i * 4], i * 10) << i;
        EXPECT_EQ(images[0].Rgba[i * 4 + 3], 255) << i;
    }
}

// Colours pass through as stored and alpha alone is scaled: 128 becomes 255 and 32 becomes 64.
TEST(TextureDictionaryTest, Ps2ThirtyTwoBitPixelsScaleAlpha) {
    const std::vector<std::uint8_t> pixels = {10, 20, 30, 128, 40, 50, 60, 32};
    const auto images = DecodeAll(Ps2Dictionary(2, 1, 32, 0x0504, pixels, {}));
    EXPECT_EQ(images[0].Rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 64}));
}

// The size asked for is 4096 * 4096 * 4 = 67108864 bytes. The pixels begin at byte 196: 40 to the
// native's first chunk, 20 for that Struct, 20 for the name, 16 for the mask, 12 for the raster's
// header, 76 for the header Struct and 12 for the data Struct's own header.
TEST(TextureDictionaryTest, Ps2SizesBeyondTheirDataAreRefused) {
    EXPECT_EQ(
        FailureOf(Ps2Dictionary(4096, 4096, 32, 0x0504, {1, 2, 3, 4}, {})),
        "damaged: the PS2 texture's first level at byte 196 needs 67108864 bytes, but only 4 remain in its "
        "chunk");
}

// Filter and addressing come with the name, for the glTF sampler where the world leaves them open.
TEST(TextureDictionaryTest, SamplingFlagsAreReadWithTheName) {
    std::vector<std::uint8_t> pc = Good8888();
    const std::uint32_t flags = 0x3204;  // the native's Struct body starts at 52, its flags at 56
    std::memcpy(&pc[56], &flags, 4);
    const std::vector<std::uint8_t> pixels = {10, 20, 30, 128};
    const struct {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        std::uint32_t Flags;
    } cases[] = {
        {"PC", pc, 0x3204},
        {"PS2", Ps2Dictionary(1, 1, 32, 0x0504, pixels, {}), 0x1102},
        {"PS2 without them", Ps2Dictionary(1, 1, 32, 0x0504, pixels, {}, false), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TMemoryBytes source(c.Bytes);
        const TTextureDictionary dictionary(source);
        // The header alone must give the same flags as a full decode. Where a PS2 native leaves
        // them out the answer is 0, and the pixels are still decoded.
        EXPECT_EQ(dictionary.HeaderOf(0).SamplingFlags, c.Flags);
        EXPECT_EQ(dictionary.Decode(0).SamplingFlags, c.Flags);
        EXPECT_FALSE(dictionary.Decode(0).Rgba.empty());
    }
}

// Shows that the unswizzle is a permutation: no source byte is lost or taken twice. It does not
// show that the order is the right one.
TEST(TextureDictionaryTest, Psmt8UnswizzleTakesEverySourceByteOnce) {
    for (const auto& [width, height] : {std::pair{16u, 16u}, {32u, 16u}, {64u, 64u}, {256u, 128u}}) {
        std::vector<std::uint32_t> source(std::size_t{width} * height);
        std::vector<std::uint8_t> seen(source.size());
        // Each source byte names its own position, in four bytes' worth of low and high halves.
        std::vector<std::uint8_t> low(source.size()), high(source.size()), out(source.size());
        // Positions run up to 32767 for 256 by 128, more than a byte can tell, so two passes carry
        // them: position 300 is 44 in low and 1 in high. Both passes must move the bytes alike for
        // the halves to belong together.
        for (std::size_t i = 0; i < source.size(); ++i) {
            low[i] = static_cast<std::uint8_t>(i);
            high[i] = static_cast<std::uint8_t>(i >> 8);
        }
        std::vector<std::uint8_t> outHigh(source.size());
        UnswizzlePsmt8(low.data(), out.data(), width, height);
        UnswizzlePsmt8(high.data(), outHigh.data(), width, height);
        // Joins the halves again, 44 | 1 << 8 = 300, and counts that position as taken.
        for (std::size_t i = 0; i < source.size(); ++i) ++seen[out[i] | outHigh[i] << 8];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(source.size()))
            << width << "x" << height;
    }
}

// Encodes images on both sides of the 256-colour limit, checks the kind of PNG chosen, then
// decodes it with stb_image and expects the same pixels. Colours are counted with their alpha.
TEST(TextureDictionaryTest, PngIsIndexedUpTo256ColoursElseRgbOrRgba) {
    struct TCase {
        const char* What;
        unsigned Colours;
        bool Translucent;
        int ColourType;     // of the IHDR chunk
        bool Transparency;  // a tRNS chunk
    } cases[] = {
        {"few opaque colours", 6, false, 3, false},
        {"few colours, one translucent", 6, true, 3, true},
        {"256 colours", 256, true, 3, true},
        {"257 opaque colours", 257, false, 2, false},
        {"257 colours, one translucent", 257, true, 6, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTextureImage image;
        // 600 pixels, so even 257 colours each appear at least twice.
        image.Width = 300;
        image.Height = 2;
        for (unsigned i = 0; i < image.Width * image.Height; ++i) {
            // The low byte goes to red and the high byte to green, which keeps colour 256 (0, 1,
            // 200) apart from colour 0 (0, 0, 200). Colour 4 occurs in every case, as the smallest
            // has 6 colours.
            const unsigned colour = i % c.Colours;
            image.Rgba.insert(image.Rgba.end(),
                              {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8), 200,
                               static_cast<std::uint8_t>(c.Translucent && colour == 4 ? 10 : 255)});
        }
        const std::vector<std::uint8_t> png = EncodePng(image);
        ASSERT_GT(png.size(), 26u);
        // The colour type follows 8 bytes of signature, 8 of chunk length and type, 8 of width and
        // height and 1 of bit depth. 3 is indexed, 2 is RGB and 6 is RGBA.
        EXPECT_EQ(png[25], c.ColourType);
        const std::string text(png.begin(), png.end());
        EXPECT_EQ(text.find("tRNS") != std::string::npos, c.Transparency);
        int width = 0, height = 0, channels = 0;
        // Asks for 4 channels whatever the PNG holds, so indexed and RGB files compare with the
        // RGBA input too.
        std::uint8_t* back =
            stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + image.Rgba.size()), image.Rgba);
        stbi_image_free(back);
    }
}

// An RGBA image of more than 2^31 bytes of rows (65535 x 8193, each row 262,141 bytes with its
// filter byte): stb_image_write formed that size in int, which wrapped. The PNG's chunks are
// whole, its stream inflates to exactly the rows, and the last row is the one given.
TEST(TextureDictionaryTest, PngOfMoreThanTwoGigabytesOfRowsIsWhole) {
    // 8193 is the first height to pass 2^31: 8192 rows of 262,141 bytes make 2,147,459,072, just
    // below it, and one more gives 2,147,721,213.
    constexpr std::uint32_t Width = 65535, Height = 8193;
    TImageRows rows;
    rows.Width = Width;
    rows.Height = Height;
    rows.BandRows = 4;
    // 300 colours, a translucent one among them, the pattern shifting by a pixel a row.
    std::vector<std::uint8_t> pattern((std::size_t{Width} + 300) * 4);
    // The 300 spare pixels let a row start up to 299 pixels in and still read a full width.
    for (std::size_t x = 0; x < Width + 300; ++x) {
        const std::size_t colour = x % 300;
        pattern[x * 4] = static_cast<std::uint8_t>(colour);
        pattern[x * 4 + 1] = static_cast<std::uint8_t>(colour >> 8);
        pattern[x * 4 + 2] = 7;
        // One alpha that is neither 0 nor 255 makes the image's transparency graded, and 300
        // colours are too many for a palette.
        pattern[x * 4 + 3] = colour == 5 ? 100 : 255;
    }
    // Makes rows on demand, so the test never holds the whole image. The result depends on the row
    // number alone: asking for a row again gives the same bytes, which the check of the last row
    // relies on.
    rows.Rows = [&pattern](std::uint32_t first, std::uint32_t count, std::uint8_t* rgba) {
        for (std::uint32_t y = first; y < first + count; ++y, rgba += std::size_t{Width} * 4)
            std::memcpy(rgba, pattern.data() + (y % 300) * 4, std::size_t{Width} * 4);
    };
    // Checks the chunks as they come and inflates the stream, keeping only the last row.
    struct TCheckingSink final : TPngSink {
        // Bytes received that do not yet make up a whole chunk; a chunk may be spread over several
        // calls of Write.
        std::vector<std::uint8_t> Pending;
        // Head keeps the first 33 bytes: the 8-byte signature and the IHDR chunk of 4 + 4 + 13 +
        // 4.
        std::vector<std::uint8_t> Head, LastRow;
        std::uint64_t Inflated = 0;
        bool Ended = false, CrcsHold = true;
        z_stream Stream{};
        std::vector<std::uint8_t> Out = std::vector<std::uint8_t>(1 << 20);
        // zlib reads the allocator fields and the input pointer here, so Stream has to be zeroed
        // first, as its initialiser does.
        TCheckingSink() { inflateInit(&Stream); }
        ~TCheckingSink() override { inflateEnd(&Stream); }
        void Write(const std::uint8_t* bytes, std::size_t count) override {
            if (Head.size() < 33)
                Head.insert(Head.end(), bytes, bytes + std::min<std::size_t>(count, 33 - Head.size()));
            Pending.insert(Pending.end(), bytes, bytes + count);
            std::size_t at = 0;
            // The signature is passed over once. Until its 8 bytes are there the loop below cannot
            // start, since it needs 12, so they are never read as a chunk.
            if (!SignatureSeen && Pending.size() >= 8) {
                at = 8;
                SignatureSeen = true;
            }
            // 12 bytes are the least a chunk can take: length, type and CRC with no data.
            while (Pending.size() - at >= 12) {
                const std::uint32_t size = std::uint32_t{Pending[at]} << 24 | Pending[at + 1] << 16 |
                                           Pending[at + 2] << 8 | Pending[at + 3];
                // The chunk's data or CRC is still on its way; it stays in Pending for the next
                // call.
                if (Pending.size() - at < 12 + std::size_t{size}) break;
                const std::uint8_t* type = &Pending[at + 4];
                const std::uint32_t crc = std::uint32_t{Pending[at + 8 + size]} << 24 |
                                          Pending[at + 9 + size] << 16 | Pending[at + 10 + size] << 8 |
                                          Pending[at + 11 + size];
                // A PNG chunk's CRC covers its type and data but not its length, hence size + 4.
                // One mismatch keeps CrcsHold false for good.
                CrcsHold = CrcsHold && crc == crc32(0, type, size + 4);
                if (std::memcmp(type, "IDAT", 4) == 0) Inflate(type + 4, size);
                if (std::memcmp(type, "IEND", 4) == 0) Ended = true;
                at += 12 + size;
            }
            // Drops what was read, so Pending holds no more than an unfinished chunk between
            // calls.
            Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Stream keeps its state between calls because the data of all IDAT chunks forms one zlib
        // stream, which may be cut anywhere.
        void Inflate(const std::uint8_t* data, std::uint32_t size) {
            Stream.next_in = const_cast<Bytef*>(data);
            Stream.avail_in = size;
            while (Stream.avail_in > 0) {
                Stream.next_out = Out.data();
                Stream.avail_out = static_cast<uInt>(Out.size());
                // A broken stream is not reported here; Inflated then falls short of the expected
                // total and the test fails on that.
                if (inflate(&Stream, Z_NO_FLUSH) < 0) return;
                const std::size_t got = Out.size() - Stream.avail_out;
                constexpr std::uint64_t LastRowAt = (std::uint64_t{Width} * 4 + 1) * (Height - 1);
                // Starts at got, skipping the loop, unless this buffer reaches into the last row.
                // That spares a comparison for each of some two thousand million bytes.
                for (std::size_t i = Inflated + got > LastRowAt ? 0 : got; i < got; ++i)
                    if (Inflated + i >= LastRowAt) LastRow.push_back(Out[i]);
                Inflated += got;
                // No output means no progress, as with bytes left over after the stream's end;
                // without this the loop might not finish.
                if (got == 0) break;
            }
        }
        bool SignatureSeen = false;
    } sink;
    EXPECT_EQ(WritePng(rows, sink), TAlphaKind::Graded);
    EXPECT_TRUE(sink.Ended);
    EXPECT_TRUE(sink.CrcsHold);
    ASSERT_EQ(sink.Head.size(), 33u);
    EXPECT_EQ(sink.Head[25], 6);  // RGBA
    EXPECT_EQ(sink.Inflated, (std::uint64_t{Width} * 4 + 1) * Height);
    // The last row, unfiltered against the one above it as PNG defines, is the row given.
    std::vector<std::uint8_t> above(std::size_t{Width} * 4), last(std::size_t{Width} * 4);
    // The row above is needed because PNG filters may predict a byte from it.
    rows.Rows(Height - 2, 1, above.data());
    rows.Rows(Height - 1, 1, last.data());
    // The filter byte and then the row's pixels; fatal because the loop below indexes all of them.
    ASSERT_EQ(sink.LastRow.size(), std::size_t{Width} * 4 + 1);
    const int filter = sink.LastRow[0];
    for (std::size_t i = 0; i < last.size(); ++i) {
        // The neighbours four bytes to the left, above, and above to the left, with 0 where the
        // row has none. They come from the given rows, which is sound because the loop stops at
        // the first byte that differs.
        const int a = i >= 4 ? last[i - 4] : 0, b = above[i], c = i >= 4 ? above[i - 4] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Filter 4 is Paeth, which takes the neighbour nearest to a + b - c, preferring a, then b.
        // With a = 5, b = 7 and c = 6 the estimate is 6, so c is taken.
        const int predicted = filter == 1   ? a
                              : filter == 2 ? b
                              : filter == 3 ? (a + b) / 2
                              : filter == 4 ? (pa <= pb && pa <= pc ? a
                                               : pb <= pc           ? b
                                                                    : c)
                                            : 0;
        // PNG adds the prediction modulo 256, so the sum is cut to a byte: 10 stored with 250
        // predicted gives 4.
        if (static_cast<std::uint8_t>(sink.LastRow[1 + i] + predicted) != last[i]) {
            ADD_FAILURE() << "byte " << i << " of the last row, filter " << filter;
            // One report is enough; a wrong filter could otherwise list up to 262,140 bytes.
            break;
        }
    }
}

// The dictionaries at hand: what they hold, and the decoded pixels as they were seen and judged
// right (legible text, no shuffled blocks) when this test was written.
TEST(TextureDictionaryTest, SampleDictionariesDecode) {
    // The folder's path is a macro that the build has to define.
    const std::filesystem::path folder = VANTRIS_SAMPLE_TEXTURES;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample dictionaries at " << folder;
    struct TSample {
        const char* File;
        std::size_t Count;
        const char* FirstName;
        std::uint64_t Hash;  // FNV-1a of every texture's RGBA in turn
    } samples[] = {
        {"dice_d3d9.txd", 1, "die4", 0x86e1ce39b8d4c2c2},
        {"at_rest.txd", 1, "level15bossalien", 0x37b8613b7412da5b},
        {"exampleps2.txd", 23, "shiedbase02", 0x56f85692a2c6866a},
    };
    for (const TSample& sample : samples) {
        SCOPED_TRACE(sample.File);
        // A sample missing from an existing folder reads as no bytes, which the dictionary
        // refuses, so the test fails rather than skips.
        std::ifstream file(folder / sample.File, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
        const auto images = DecodeAll(bytes);
        ASSERT_EQ(images.size(), sample.Count);
        EXPECT_EQ(images[0].Name, sample.FirstName);
        // The hash runs on through all textures, so their order counts as well as their pixels.
        // Names and sizes do not enter it; the count and the first name are checked apart.
        std::uint64_t hash = 0xCBF29CE484222325ULL;
        for (const TTextureImage& image : images)
            for (std::uint8_t byte : image.Rgba) hash = (hash ^ byte) * 0x100000001B3ULL;
        EXPECT_EQ(hash, sample.Hash);
    }
}

}  // namespace
}  // namespace vantris::textures
