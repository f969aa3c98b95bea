/*
 * Checks the OBJ and MTL text that Convert gives for streams of sector chunks built in memory.
 * Most tests call Sector to append an Atomic Section to a TStreamBuilder, some add a material and
 * a mesh list, and the result's Body is compared whole or searched for certain lines. Object and
 * vertex numbers run on through a stream, so the order in which a test appends its chunks decides
 * the numbers it expects. For damaged input the result holds both the error's message and the
 * lines written before the failure.
 */
#include <gtest/gtest.h>

#include <bit>

#include "ConversionFixture.h"
#include "StreamBuilder.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::Body;
using testing::Convert;
using testing::CrLfLines;

// One vertex as the tests state it. The Struct keeps positions and texture coordinates in separate
// blocks, so Sector goes through the list once for each.
struct Vertex {
    float X, Y, Z, U, V;
};

// An Atomic Section header followed by a sector Struct in the layout the switches describe.
void Sector(TStreamBuilder& stream, const std::vector<Vertex>& vertices,
            const std::vector<std::array<std::uint16_t, 3>>& triangles, bool normals = false,
            bool extraUV = false, std::uint16_t firstWord = 0) {
    // The section's own Size is 0 although a Struct follows, so these tests rely on the reading
    // going on to the next header and not stepping by this Size.
    stream.Header(ChunkAtomicSection, 0);
    stream.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
        s.Int32(0)
            .Int32(static_cast<std::int32_t>(triangles.size()))
            .Int32(static_cast<std::int32_t>(vertices.size()));
        // 0x7F800001 is a signalling NaN: all exponent bits set, the top mantissa bit clear, the
        // rest not zero. With the three counts these eight floats make 44 bytes before the first
        // position.
        for (int i = 0; i < 8; ++i) s.FloatBits(0x7F800001u);  // never read, even when it cannot be
        for (const Vertex& v : vertices) s.Float(v.X).Float(v.Y).Float(v.Z);
        // One 4-byte word for each vertex, between positions and colours. A reading that is not
        // told of the block takes its colours and texture coordinates from the wrong place.
        if (normals)
            for (std::size_t i = 0; i < vertices.size(); ++i) s.FloatBits(0x7F800001u);
        for (std::size_t i = 0; i < vertices.size(); ++i) s.UInt32(0xFF8040C0u);
        for (const Vertex& v : vertices) s.Float(v.U).Float(v.V);
        if (extraUV)
            for (std::size_t i = 0; i < vertices.size(); ++i) s.FloatBits(0x7F800001u).FloatBits(0x7F800001u);
        // Eight bytes for each triangle: a word that the reading ignores, then the three corners,
        // counted from 0 within the sector.
        for (const auto& t : triangles) s.Word(firstWord).Word(t[0]).Word(t[1]).Word(t[2]);
    });
}

// The values are sums of halves and quarters, which a float holds exactly, so the five decimals
// expected below involve no rounding.
const std::vector<Vertex> FirstSector = {
    {1, 2, 3, 0, 1}, {4.5f, -5, 6.25f, 1, 0.25f}, {0.5f, 0, -1, 0.5f, 0.75f}};

// What FirstSector gives as the first object. Its triangle shows only in the count, because face
// lines come from a mesh list, and the second coordinate is negated: 0.25 gives -0.25000. The last
// three entries belong to the smoothing group, and other tests change or cut lines by their index.
const std::vector<std::string> FirstSectorLines = {"# Object number 1",
                                                   "# 1 faces",
                                                   "# 3 vertices",
                                                   "",
                                                   "v 1.00000 2.00000 3.00000",
                                                   "v 4.50000 -5.00000 6.25000",
                                                   "v 0.50000 0.00000 -1.00000",
                                                   "",
                                                   "vt 0.00000 -1.00000 ",
                                                   "vt 1.00000 -0.25000 ",
                                                   "vt 0.50000 -0.75000 ",
                                                   "",
                                                   "s 1",
                                                   ""};

TEST(SectorGeometryTest, FirstSectorOfARunWithDefaultSwitches) {
    TStreamBuilder stream;
    Sector(stream, FirstSector, {{0, 1, 2}});
    // Twelve zero bytes are one whole header of type 0 and size 0. The tests here that expect an
    // empty Error all end their stream this way.
    stream.Zeros(12);
    const auto result = Convert(stream.Str());
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(Body(result), CrLfLines(FirstSectorLines));
    EXPECT_EQ(result.Mtl, "");
}

TEST(SectorGeometryTest, WithoutSmoothingTheTexCoordsEndWithOneBlankLine) {
    TStreamBuilder stream;
    Sector(stream, FirstSector, {{0, 1, 2}});
    TConversionOptions options;
    options.SmoothingGroups = false;
    // Cuts the blank line, "s 1" and the blank line after it, then puts one blank line back, so 14
    // lines become 12.
    std::vector<std::string> lines(FirstSectorLines.begin(), FirstSectorLines.end() - 3);
    lines.push_back("");
    EXPECT_EQ(Body(Convert(stream.Str(), options)), CrLfLines(lines));
}

TEST(SectorGeometryTest, OptionalBlocksReadByTheirSwitchesGiveTheSameLines) {
    for (const bool normals : {false, true}) {
        for (const bool extraUV : {false, true}) {
            TStreamBuilder stream;
            Sector(stream, FirstSector, {{0, 1, 2}}, normals, extraUV);
            stream.Zeros(12);
            TConversionOptions options;
            // The reading gets the same two switches that the Struct was built with. For three
            // vertices the normals move what follows by 12 bytes and the second texture set moves
            // the triangles by 24. Both blocks hold signalling NaNs, so values taken from them
            // would not give the expected lines.
            options.Reading = WindowReading(LayoutOf(normals, extraUV));
            const auto result = Convert(stream.Str(), options);
            EXPECT_EQ(result.Error, "") << normals << extraUV;
            EXPECT_EQ(Body(result), CrLfLines(FirstSectorLines)) << normals << extraUV;
        }
    }
}

TEST(SectorGeometryTest, SecondSectorNumbersContinueAndFacesUseTheRunningTotal) {
    TStreamBuilder stream;
    Sector(stream, FirstSector, {{0, 1, 2}});
    // Four vertices after the first sector's three. A corner's number is its index plus 3 plus 1,
    // so corners 0, 2 and 3 become 4, 6 and 7.
    Sector(stream, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}}, {{0, 2, 3}});
    stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("grass"); });
    // Three words for the whole list: flags 0 for plain triangles, one mesh, three indices in all.
    // Then the mesh: three indices, material 0, and the indices 0, 2, 3.
    stream.Chunk(ChunkBinMesh, [](TStreamBuilder& s) {
        s.Int32(0).Int32(1).Int32(3).Int32(3).Int32(0).Int32(0).Int32(2).Int32(3);
    });
    stream.Zeros(12);
    const std::string body = Body(Convert(stream.Str()));
    EXPECT_NE(body.find("# Object number 2\r\n# 1 faces\r\n# 4 vertices\r\n"), std::string::npos);
    EXPECT_NE(body.find("\r\ns 2\r\n"), std::string::npos);
    // Groups take their numbers from the same count as sectors, so after two sectors the group is
    // number 3.
    EXPECT_NE(body.find("g Object_3\r\n"), std::string::npos);
    EXPECT_NE(body.find("f 4/4 6/6 7/7\r\n"), std::string::npos);
}

TEST(SectorGeometryTest, StoredSecondCoordinateIsWrittenNegated) {
    TStreamBuilder stream;
    // The sign is flipped, not the value subtracted from zero: 0.0 must give -0.00000 and -0.0
    // must give 0.00000, where a subtraction would lose the first one's sign.
    Sector(stream, {{0, 0, 0, 0.5f, 0.0f}, {0, 0, 0, 0.5f, -0.25f}, {0, 0, 0, 0.5f, -0.0f}}, {});
    const std::string body = Body(Convert(stream.Str()));
    EXPECT_NE(body.find("vt 0.50000 -0.00000 \r\nvt 0.50000 0.25000 \r\nvt 0.50000 0.00000 \r\n"),
              std::string::npos);
    EXPECT_NE(body.find("# 0 faces\r\n"), std::string::npos);
}

TEST(SectorGeometryTest, SectorWithoutVerticesWritesOneBlankLineButTakesANumber) {
    TStreamBuilder stream;
    // T is ignored, even negative, and the Struct's Size decides where the walk goes on.
    stream.Header(ChunkAtomicSection, 0).Chunk(ChunkStruct, [](TStreamBuilder& s) {
        s.Int32(0).Int32(-7).Int32(0).Zeros(32);
    });
    Sector(stream, FirstSector, {{0, 1, 2}});
    stream.Zeros(12);
    const auto result = Convert(stream.Str());
    EXPECT_EQ(result.Error, "");
    // The empty sector gives only the blank line in front, which moves every later line down by
    // one. Index 1 is therefore the object line and index 13 the "s" line, both with number 2.
    std::vector<std::string> lines = {""};
    lines.insert(lines.end(), FirstSectorLines.begin(), FirstSectorLines.end());
    lines[1] = "# Object number 2";
    lines[13] = "s 2";
    EXPECT_EQ(Body(result), CrLfLines(lines));
}

TEST(SectorGeometryTest, FacesOfAnEmptySectorAreNone) {
    TStreamBuilder stream;
    Sector(stream, FirstSector, {{0, 1, 2}});
    // Five triangles are announced but no vertices, and the Struct ends right after its counts.
    // The mesh list below names corners 0, 1 and 2, which the first sector has and this one lacks.
    stream.Header(ChunkAtomicSection, 0).Chunk(ChunkStruct, [](TStreamBuilder& s) {
        s.Int32(0).Int32(5).Int32(0);
    });
    stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("grass"); });
    stream.Chunk(ChunkBinMesh, [](TStreamBuilder& s) {
        s.Int32(0).Int32(1).Int32(3).Int32(3).Int32(0).Int32(0).Int32(1).Int32(2);
    });
    stream.Zeros(12);
    const std::string body = Body(Convert(stream.Str()));
    // The group and its material line are still written, with no face between the blank lines. A
    // face here would mean that the mesh had borrowed the earlier sector's vertices.
    EXPECT_NE(body.find("g Object_3\r\n\r\nusemtl texture0\r\n\r\n\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("f "), std::string::npos);
}

TEST(SectorGeometryTest, FirstWordOfEachTriangleMakesNoDifference) {
    std::string bodies[2];
    for (const std::uint16_t word : {std::uint16_t{0}, std::uint16_t{0xBEEF}}) {
        TStreamBuilder stream;
        stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("grass"); });
        Sector(stream, FirstSector, {{0, 1, 2}}, false, false, word);
        stream.Chunk(ChunkBinMesh, [](TStreamBuilder& s) {
            s.Int32(0).Int32(1).Int32(3).Int32(3).Int32(0).Int32(0).Int32(1).Int32(2);
        });
        // The run with word 0 fills the first place and the run with 0xBEEF the second.
        bodies[word != 0] = Body(Convert(stream.Str()));
    }
    EXPECT_EQ(bodies[0], bodies[1]);
    // Two bodies without any face would also be equal, so the face itself is looked for.
    EXPECT_NE(bodies[0].find("f 1/1 2/2 3/3\r\n"), std::string::npos);
}

// Counts and unread floats take 44 bytes, each vertex 24 (position 12, colour 4, texture
// coordinates 8) and the triangle 8. That makes 124, while the header claims 164.
TEST(SectorGeometryTest, BytesAfterTheLastTriangleAreReadAsTheNextHeader) {
    TStreamBuilder stream;
    stream.Header(ChunkAtomicSection, 0);
    // The Size claims 40 more bytes than the plain layout holds; they hold a Material and a String.
    stream.Header(ChunkStruct, 44 + 3 * 24 + 8 + 40).Int32(0).Int32(1).Int32(3).Zeros(32);
    for (const Vertex& v : FirstSector) stream.Float(v.X).Float(v.Y).Float(v.Z);
    stream.Zeros(12);
    for (const Vertex& v : FirstSector) stream.Float(v.U).Float(v.V);
    stream.Word(0).Word(0).Word(1).Word(2);
    stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("hidden"); }).Zeros(10);
    // The name reaches the MTL only if reading goes on right behind the last triangle. A step by
    // the Struct's Size would pass over the Material.
    EXPECT_NE(Convert(stream.Str()).Mtl.find("map_Kd hidden.png"), std::string::npos);
}

// The two large triangle counts stand on either side of a limit at 12 bytes a triangle: 178956970
// gives 2147483640, just below 2^31, and one more gives 2147483652. The first is therefore let
// through and fails only when the file runs out.
TEST(SectorGeometryTest, DamagedCountsEndTheRunWithTheirMessage) {
    const struct {
        const char* Name;
        std::int32_t Triangles, Vertices;
        std::size_t ExtraBytes;
        const char* Message;
        // Whether the object's header lines come out before the failure. Only the negative vertex
        // count fails early enough to leave nothing.
        bool WritesBlock;
    } cases[] = {
        {"negative vertex count", 1, -1, 100, "Range check error", false},
        {"negative triangle count", -1, 1, 100, "Range check error", true},
        {"triangle list over 2 GiB", 178956971, 1, 100, "Range check error", true},
        {"largest listable count beyond the file", 178956970, 1, 100, "Read beyond end of file", true},
        {"vertices beyond the file", 0, 1000000, 100, "Read beyond end of file", true},
    };
    for (const auto& c : cases) {
        TStreamBuilder stream;
        stream.Header(ChunkAtomicSection, 0)
            .Header(ChunkStruct, 0)
            .Int32(0)
            .Int32(c.Triangles)
            .Int32(c.Vertices)
            .Zeros(32);
        stream.Zeros(c.ExtraBytes);
        const auto result = Convert(stream.Str());
        EXPECT_EQ(result.Error, c.Message) << c.Name;
        EXPECT_EQ(Body(result).find("# Object number 1") == 0, c.WritesBlock) << c.Name;
    }
}

// A value that cannot be read, deep in a long run of positions or texture coordinates: every line
// before its own is written, its line is not, and the run ends with the reader's message.
TEST(SectorGeometryTest, SignallingNanEndsTheRunAfterTheLinesBeforeIt) {
    constexpr int Count = 5000;
    constexpr int Bad = 3217;
    // All exponent bits set and the top mantissa bit clear make this NaN a signalling one. The
    // bits are cast because an ordinary conversion of the number would not give them.
    const float signalling = std::bit_cast<float>(0xFFBFFFFFu);
    for (const int field : {1, 3, 4}) {  // y of a position, u and v of a texture coordinate
        SCOPED_TRACE(field);
        std::vector<Vertex> vertices;
        for (int i = 0; i < Count; ++i)
            vertices.push_back({static_cast<float>(i), 1.0f, -2.0f, 0.25f, 0.75f});
        (field == 1 ? vertices[Bad].Y : field == 3 ? vertices[Bad].U : vertices[Bad].V) = signalling;
        TStreamBuilder stream;
        Sector(stream, vertices, {{0, 1, 2}});
        const auto result = Convert(stream.Str());
        EXPECT_EQ(result.Error, "Invalid floating point operation");
        const std::string body = Body(result);
        // Counts lines by the line break before them. The body's first line is missed, which does
        // no harm as that is the object line, and the space in "v " keeps "vt" lines out.
        const auto count = [&](const std::string& prefix) {
            std::size_t lines = 0;
            for (std::size_t at = body.find("\r\n" + prefix); at != std::string::npos;
                 at = body.find("\r\n" + prefix, at + 1))
                ++lines;
            return lines;
        };
        // A bad position leaves vertices 0 to 3216, that is 3217 lines, and no texture line. A bad
        // texture coordinate comes after all 5000 positions, so those are complete and 3217
        // texture lines stand. A bad V must also leave no half line with its U.
        EXPECT_EQ(count("v "), field == 1 ? std::size_t{Bad} : std::size_t{Count});
        EXPECT_EQ(count("vt "), field == 1 ? 0u : std::size_t{Bad});
        EXPECT_NE(body.find("\r\nv " + std::to_string(Bad - 1) + ".00000 1.00000 -2.00000\r\n"),
                  std::string::npos)
            << "the vertex line before the damaged one";
    }
}

TEST(SectorGeometryTest, VertexColoursFollowThePositionWhenAskedFor) {
    TStreamBuilder stream;
    // Normals are present so that the colours stand behind a block that has to be passed over
    // first.
    Sector(stream, {{1, 2, 3, 0, 0}}, {}, true, false);
    TConversionOptions options;
    options.VertexColors = true;
    options.Reading = WindowReading(TVertexLayout::Normals);
    // Colour bytes C0 40 80 FF: red 0xC0, green 0x40, blue 0x80; alpha is not written.
    const std::string body = Body(Convert(stream.Str(), options));
    // Each colour byte is divided by 255: 192 gives 0.75294, 64 gives 0.25098 and 128 gives
    // 0.50196. The line end is part of the search, so a fourth value for alpha would be noticed.
    EXPECT_NE(body.find("v 1.00000 2.00000 3.00000 0.75294 0.25098 0.50196\r\n\r\nvt "), std::string::npos)
        << body;
}

}  // namespace
}  // namespace vantris
