/*
 * Follows texture names from a chunk stream to the MTL text. Most tests build a small stream in
 * memory, convert it and compare the MTL text with entries spelled out in full, so one stray or
 * missing byte fails them. A material's number counts the Material headers before it, and its name
 * is the first String that follows its header. The last test leaves the conversion aside and
 * drives the name table directly.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ConversionFixture.h"
#include "handlers/TextureNameTable.h"
#include "StreamBuilder.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::Body;
using testing::Convert;
using testing::CrLfLines;

std::string Entry(int number, const std::string& map) {
    return CrLfLines({"newmtl texture" + std::to_string(number), "Ka 0.2 0.2 0.2", "Kd 0.8 0.8 0.8",
                      "Ks 0 0 0", "Ns 10", "d 1.0", "illum 4", "", "map_Kd " + map, ""});
}

// Material { Struct, [Texture { Struct, String name, String mask, Extension }], Extension }
void Material(TStreamBuilder& stream, const std::string* name,
              const std::string& mask = std::string(4, '\0')) {
    stream.Chunk(ChunkMaterial, [&](TStreamBuilder& m) {
        m.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Zeros(28); });
        // A null name leaves out the whole Texture, unlike an empty name, whose String still gives
        // an entry with .png as its map.
        if (name) {
            m.Chunk(ChunkTexture, [&](TStreamBuilder& t) {
                t.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Zeros(4); });
                t.Chunk(ChunkString, [&](TStreamBuilder& s) { s.Text(*name); });
                t.Chunk(ChunkString, [&](TStreamBuilder& s) { s.Text(mask); });
                t.Chunk(ChunkExtension);
            });
        }
        m.Chunk(ChunkExtension);
    });
}

TEST(TextureNamesTest, GrassWithItsMaskGivesOneEntry) {
    TStreamBuilder stream;
    // The explicit length keeps the three zero bytes; built from the literal alone, the string
    // would stop at the first of them.
    const std::string grass("grass\0\0\0", 8);
    stream.Chunk(ChunkWorld, [&](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [&](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(1).Int32(-1); });
            Material(l, &grass, "grassmask");
        });
    });
    const auto result = Convert(stream.Str());
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(result.Mtl, Entry(0, "grass.png"));
}

// Zero bytes are dropped wherever they stand and do not end the name: the stored bytes a b 0 c d 0
// 0 0 give abcd. Bytes from 0x80 up, blanks and letter case stay as they are.
TEST(TextureNamesTest, NamesKeepEveryByteButZero) {
    const struct {
        std::string Stored, Name;
    } cases[] = {
        {std::string("ab\0cd\0\0\0", 8), "abcd"},
        {std::string("\0\0lead", 6), "lead"},
        {"with blank", "with blank"},
        {"\xC4rger\xFF\x80", "\xC4rger\xFF\x80"},
        {"MiXeD.Case", "MiXeD.Case"},
        {std::string(4, '\0'), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        TStreamBuilder stream;
        Material(stream, &c.Stored);
        EXPECT_EQ(Convert(stream.Str()).Mtl, Entry(0, c.Name + ".png")) << c.Name;
    }
}

// The second header takes number 1, but the third arrives before any String does, so rock goes to
// number 2 and number 1 gets no entry.
TEST(TextureNamesTest, MaterialWithoutTextureLeavesAGapInTheNumbers) {
    TStreamBuilder stream;
    const std::string grass = "grass", rock = "rock";
    Material(stream, &grass);
    Material(stream, nullptr);
    Material(stream, &rock);
    EXPECT_EQ(Convert(stream.Str()).Mtl, Entry(0, "grass.png") + Entry(2, "rock.png"));
}

TEST(TextureNamesTest, LastMaterialWithoutTextureTakesTheNextStringAnywhere) {
    TStreamBuilder stream;
    const std::string grass = "grass";
    Material(stream, &grass);
    Material(stream, nullptr);
    // Neither header brings a String, so material 1 is still waiting for its name when this one
    // comes.
    stream.Header(ChunkAtomicSection, 0).Header(ChunkExtension, 0).Chunk(ChunkString, [](TStreamBuilder& s) {
        s.Text("late");
    });
    stream.Zeros(12);
    EXPECT_EQ(Convert(stream.Str()).Mtl, Entry(0, "grass.png") + Entry(1, "late.png"));
}

TEST(TextureNamesTest, StringSizeOfTwoGigabytesOrMoreIsAnEmptyNameReadInPlace) {
    TStreamBuilder stream;
    // This size is 2^31, one past the largest signed 32-bit value. Material 0 still gets its
    // entry, with nothing before .png.
    stream.Header(ChunkMaterial, 0).Header(ChunkString, 0x80000000u);
    // The walk goes on at the String's payload, which holds a second Material with its name.
    stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("next"); }).Zeros(12);
    EXPECT_EQ(Convert(stream.Str()).Mtl, Entry(0, ".png") + Entry(1, "next.png"));
}

TEST(TextureNamesTest, StringCutShortWritesNoEntry) {
    TStreamBuilder stream;
    // The String claims 100 bytes and only 5 follow; the name has to be read in full before any
    // line of its entry is written.
    stream.Header(ChunkMaterial, 0).Header(ChunkString, 100).Text("short");
    const auto result = Convert(stream.Str());
    EXPECT_EQ(result.Error, "Read beyond end of file");
    EXPECT_EQ(result.Mtl, "");
}

TEST(TextureNamesTest, MoreThanSixHundredMaterialsKeepTheirNames) {
    TStreamBuilder stream;
    for (int i = 0; i < 700; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 't');  // "t" + to_string trips a false GCC 12 warning
        Material(stream, &name);
    }
    // One triangle and 3 vertices: 36, 12 and 24 bytes are 12, 4 and 8 for each vertex, so these
    // sizes must change with the counts.
    stream.Header(ChunkAtomicSection, 0).Chunk(ChunkStruct, [](TStreamBuilder& s) {
        s.Int32(0).Int32(1).Int32(3).Zeros(32).Zeros(36).Zeros(12).Zeros(24).Word(0).Word(0).Word(1).Word(2);
    });
    stream.Chunk(ChunkBinMesh, [](TStreamBuilder& s) {
        s.Int32(0).Int32(2).Int32(6);
        s.Int32(3).Int32(650).Int32(0).Int32(1).Int32(2);
        s.Int32(3).Int32(700).Int32(0).Int32(1).Int32(2);  // past the last material: no name
    });
    stream.Zeros(12);
    const auto result = Convert(stream.Str());
    EXPECT_NE(result.Mtl.find("newmtl texture699\r\n"), std::string::npos);
    EXPECT_NE(result.Mtl.find("map_Kd t650.png\r\n"), std::string::npos);
    // Indices are written from 1, so 0 1 2 becomes f 1/1 2/2 3/3. The second mesh repeats them,
    // yet only its usemtl line is expected, with no face below.
    EXPECT_NE(
        Body(result).find("usemtl texture650\r\n\r\nf 1/1 2/2 3/3\r\n\r\nusemtl texture700\r\n\r\n\r\n"),
        std::string::npos);
}

// A second Material List numbers its materials from 0 again, renaming each one of the first list;
// 200,000 of each took minutes while every rename moved half of a sorted table.
TEST(TextureNamesTest, ASecondListRenamesEveryMaterialInLinearTime) {
    constexpr std::int32_t Count = 200000;
    TTextureNameTable table;
    const auto started = std::chrono::steady_clock::now();
    for (std::int32_t i = 0; i < Count; ++i) table.Set(i, "first" + std::to_string(i));
    // Every third number is renamed to an empty string, which must replace the first name, not
    // leave it standing.
    for (std::int32_t i = 0; i < Count; ++i)
        table.Set(i, i % 3 == 0 ? std::string() : "second" + std::to_string(i));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const std::int32_t i : {0, 1, 2, 3, Count / 2 + 1, Count - 1})
        EXPECT_EQ(table.Name(i), i % 3 == 0 ? std::string() : "second" + std::to_string(i)) << i;
    // Numbers just outside the filled range give an empty name instead of failing.
    EXPECT_EQ(table.Name(Count), "");
    EXPECT_EQ(table.Name(-1), "");
    // About 0.1 s here, 0.3 s under the sanitizers; the sorted table needed over 10 s.
    EXPECT_LT(seconds, 5.0);
}

}  // namespace
}  // namespace vantris
