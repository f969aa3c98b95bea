// The structured reading against worlds whose every vertex and triangle is known: each library
// version, each combination of the World's vertex flags, plugin data in every Extension, an
// untextured material. Every vertex and triangle must come out exactly once, with its own
// position and first texture set, under its own material.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <type_traits>

#include "ConversionFixture.h"
#include "LevelGenerator.h"
#include "reading/ReadingChoice.h"
#include "LevelWriter.h"

namespace vantris {
namespace {

using namespace levelgen;
using testing::TScratchDirectory;

// A reading is made by name only: a default one would be the window programs' where the command
// line's default is the structured one.
static_assert(!std::is_default_constructible_v<TReading>);

// One case of the parameterised test. MaterialLast in the layout is not the fixture's to choose:
// BuildWorld sets it from the version.
struct TFixture {
    const char* Version;
    TLayout Layout;
};

// Gives a number the form it has in the OBJ. A negative zero keeps its sign, which the comparison
// needs: the first vertex has Y = -0 and must read "-0.00000". The buffer is ample for the small
// values used here; snprintf would cut longer text.
std::string Fixed(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", static_cast<double>(value));
    return text;
}

// Two sectors of six vertices; the first three carry two triangles of material s % 3, the
// other three two of material (s + 1) % 3, so each mesh's index list holds only its own triangles.
// Values are quarters, so their five-decimal text is exact.
std::vector<TAtomicSpec> Sectors() {
    // Gives the same sectors at each call, so BuildWorld and the test's expectations can each ask
    // for them and still agree.
    std::vector<TAtomicSpec> sectors(2);
    for (std::size_t s = 0; s < sectors.size(); ++s) {
        TSectorSpec& sector = sectors[s].Sector;
        for (int v = 0; v < 6; ++v) {
            // The base runs 0 to 5 in the first sector and 10 to 15 in the second, so no two
            // vertices share a position. Sector 1, vertex 2 has base 12, position 12.25, -12, 6
            // and texture coordinates 3, -2.
            const float base = static_cast<float>(s * 10 + static_cast<std::size_t>(v));
            sector.Positions.push_back({base + 0.25f, -base, base * 0.5f});
            // Only the middle byte is set, to 127, the largest positive value of a signed byte. It
            // comes out as the normal 0 1 0.
            sector.Normals.push_back(0x007F00u);
            sector.Colours.push_back({static_cast<std::uint8_t>(v * 40), 0, 0, 255});
            sector.TexCoords.push_back({base * 0.25f, 1.0f - base * 0.25f});
            // No first-set coordinate is -7, so a reading that mixed up the two sets would show at
            // once.
            sector.ExtraTexCoords.push_back({-7.0f, -7.0f});
        }
        const auto first = static_cast<std::uint16_t>(s % 3),
                   second = static_cast<std::uint16_t>((s + 1) % 3);
        // Sector 0 uses materials 0 and 1, sector 1 uses 1 and 2, so material 1 gets faces from
        // both. Each pair of triangles has the same corners in opposite order, which stay two
        // different faces only if the order of corners is kept.
        sector.Triangles = {{first, 0, 1, 2}, {first, 0, 2, 1}, {second, 3, 4, 5}, {second, 5, 4, 3}};
        sectors[s].Meshes = {{first, {0, 1, 2, 0, 2, 1}}, {second, {3, 4, 5, 5, 4, 3}}};
        sectors[s].PluginData = true;
    }
    return sectors;
}

// Writes a World of three materials and one plane section with a sector on either side. The left
// sector is the first of Sectors() and is written first, which is the order the expected vertex
// numbers count in.
std::string BuildWorld(const TFixture& fixture) {
    TWorldOptions versioned;
    EXPECT_TRUE(ApplyRenderWareVersion(versioned, fixture.Version));
    TLayout layout = fixture.Layout;
    // Where a triangle keeps its material word depends on the library version, so this one flag
    // comes from the version and the others from the fixture.
    layout.MaterialLast = versioned.Layout.MaterialLast;
    std::vector<TMaterialSpec> materials(3);
    // Material 1 has no texture and stands between two that have one. A reading that numbered only
    // textured materials would put the faces of material 2 under the wrong name.
    materials[0].Texture = "stone";
    materials[2].Texture = "moss";
    materials[2].PluginData = true;
    materials[1].Colour = {0, 128, 255, 96};
    materials[2].Colour = {255, 51, 0, 255};
    TWorldInfo info;
    // The flags are made from the same layout that the sectors are written in, so header and data
    // agree; the test expects the survey to find no disagreement.
    info.FormatFlags = WorldFormatFlags(layout, TMeshKind::TriangleLists, versioned.Stamp > 0xFFFF);
    info.StructBytes = versioned.WorldStructBytes;
    info.PluginData = true;
    TStreamBuilder stream;
    // Set before anything is written, because each chunk header carries the stamp.
    stream.Stamp = versioned.Stamp;
    World(stream, info, materials, [&](TStreamBuilder& b) {
        PlaneSection(
            b, {}, [&](TStreamBuilder& left) { AtomicSection(left, Sectors()[0], layout); },
            [&](TStreamBuilder& right) { AtomicSection(right, Sectors()[1], layout); });
    });
    return stream.Str();
}

// The OBJ's face lines under each material-use line, and its vertex and texture lines.
struct TParsedObj {
    // Lines are kept whole and in order for vertices, texture coordinates and normals, as their
    // place is their number. Faces are only counted, so their order is free but a face written
    // twice shows as 2.
    std::vector<std::string> Vertices;
    std::vector<std::string> TexCoords;
    std::vector<std::string> Normals;
    std::map<std::string, int> Faces;  // "usemtl textureM|f ..." -> times written
};

// Sorts the lines by their first word, with the latest material line remembered for the faces that
// follow it. The text must end each line with CR LF, as the loop steps from one to the next.
TParsedObj Parse(const std::string& obj) {
    TParsedObj parsed;
    std::string material;
    for (std::size_t start = 0; start < obj.size();) {
        const std::size_t end = obj.find("\r\n", start);
        const std::string line = obj.substr(start, end - start);
        start = end + 2;
        if (line.starts_with("v "))
            parsed.Vertices.push_back(line);
        else if (line.starts_with("vt "))
            parsed.TexCoords.push_back(line);
        else if (line.starts_with("vn "))
            parsed.Normals.push_back(line);
        else if (line.starts_with("usemtl "))
            material = line;
        else if (line.starts_with("f "))
            ++parsed.Faces[material + "|" + line];
    }
    return parsed;
}

class StructuredReadingTest : public ::testing::TestWithParam<TFixture> {};

// Surveys the file, converts it with the reading that the survey gives, and compares the result
// with lines worked out from Sectors() alone. The same bytes are then converted again with
// LevelLook.
TEST_P(StructuredReadingTest, EveryVertexAndTriangleOnceUnderItsMaterial) {
    const TFixture& fixture = GetParam();
    const std::string bytes = BuildWorld(fixture);
    TScratchDirectory directory;
    testing::WriteWholeFile(directory / "world.bsp", bytes);
    const std::string source = (directory / "world.bsp").string();

    TSurveyOptions surveyOptions;
    surveyOptions.CountFaces = true;
    const TLevelSurvey survey = SurveyLevel(source, surveyOptions);
    // An assertion that ends the test, since the reading used below is made from this survey.
    ASSERT_EQ(StructuredFailure(survey), "");
    EXPECT_EQ(survey.Layouts.FlagDisagreements, 0u);
    // One side is a std::string so that the text is compared and not two pointers.
    EXPECT_EQ(survey.Layouts.MaterialLast, fixture.Version == std::string("3.7"));
    // Two sectors of four triangles each, all found exactly once.
    EXPECT_EQ(survey.Faces.WrittenOnce, 8u);
    // The game's four sector plugins, and the data chunks of the World, sector and material.
    EXPECT_EQ(survey.Contents.PluginTypes.size(), 7u);

    TConversionOptions options;
    options.Reading = StructuredReadingOf(survey);
    options.VertexColors = true;
    const testing::TConversionResult result = testing::Convert(bytes, options);
    ASSERT_EQ(result.Error, "");
    const TParsedObj obj = Parse(result.Obj);

    std::vector<std::string> vertices, texCoords;
    std::map<std::string, int> faces, facesWithNormals;
    const std::vector<TAtomicSpec> sectors = Sectors();
    // OBJ numbers start at 1 and run on through the file. The second sector starts at 7, so its
    // triangle 3, 4, 5 of material 2 is expected as "usemtl texture2|f 10/10 11/11 12/12".
    int base = 1;
    for (const TAtomicSpec& atomic : sectors) {
        const TSectorSpec& sector = atomic.Sector;
        for (std::size_t v = 0; v < sector.Positions.size(); ++v) {
            const TVec3& p = sector.Positions[v];
            std::string line = "v " + Fixed(p.X) + " " + Fixed(p.Y) + " " + Fixed(p.Z);
            // Colours only where the world has them.
            if (fixture.Layout.Colours)
                line += " " + Fixed(sector.Colours[v].R / 255.0f) + " 0.00000 0.00000";
            vertices.push_back(line);
            // A world without texture sets still gets a texture line for each vertex, because the
            // faces name one. Negating the zero gives "vt 0.00000 -0.00000 ".
            const TTexCoord t = fixture.Layout.TexCoords ? sector.TexCoords[v] : TTexCoord{0, 0};
            texCoords.push_back("vt " + Fixed(t.U) + " " + Fixed(-t.V) + " ");
        }
        for (const TTriangle& t : sector.Triangles) {
            const auto n = [&](int corner) {
                return std::to_string(corner + base) + "/" + std::to_string(corner + base);
            };
            ++faces["usemtl texture" + std::to_string(t.Material) + "|f " + n(t.A) + " " + n(t.B) + " " +
                    n(t.C)];
            // Every sector has normals, so their numbers are the vertices'.
            const auto withNormal = [&](int corner) {
                return n(corner) + "/" + std::to_string(corner + base);
            };
            ++facesWithNormals["usemtl texture" + std::to_string(t.Material) + "|f " + withNormal(t.A) + " " +
                               withNormal(t.B) + " " + withNormal(t.C)];
        }
        base += static_cast<int>(sector.Positions.size());
    }
    // Vectors, so number and order must both match; the face maps compare only how often each face
    // was written.
    EXPECT_EQ(obj.Vertices, vertices);
    EXPECT_EQ(obj.TexCoords, texCoords);
    EXPECT_EQ(obj.Faces, faces);
    // The materials' own colours have no effect here: all three get the same fixed values, and
    // only the texture line differs. Material 1 has none.
    EXPECT_EQ(result.Mtl, testing::CrLfLines({"newmtl texture0",
                                              "Ka 0.2 0.2 0.2",
                                              "Kd 0.8 0.8 0.8",
                                              "Ks 0 0 0",
                                              "Ns 10",
                                              "d 1.0",
                                              "illum 4",
                                              "",
                                              "map_Kd stone.png",
                                              "",
                                              "newmtl texture1",
                                              "Ka 0.2 0.2 0.2",
                                              "Kd 0.8 0.8 0.8",
                                              "Ks 0 0 0",
                                              "Ns 10",
                                              "d 1.0",
                                              "illum 4",
                                              "",
                                              "newmtl texture2",
                                              "Ka 0.2 0.2 0.2",
                                              "Kd 0.8 0.8 0.8",
                                              "Ks 0 0 0",
                                              "Ns 10",
                                              "d 1.0",
                                              "illum 4",
                                              "",
                                              "map_Kd moss.png",
                                              ""}));

    // The command line's own look: the same vertices, the world's normals where it has them and
    // faces naming them, and an MTL of each material's colour (decoded from sRGB to the 16 bits
    // glTF's colours have) and alpha.
    options.LevelLook = true;
    // Converts the same bytes with the same reading, so vertices and texture coordinates must come
    // out as before and only normals, faces and MTL may differ.
    const testing::TConversionResult level = testing::Convert(bytes, options);
    ASSERT_EQ(level.Error, "");
    const TParsedObj looked = Parse(level.Obj);
    EXPECT_EQ(looked.Vertices, vertices);
    EXPECT_EQ(looked.TexCoords, texCoords);
    // Twelve equal lines, one for each vertex of both sectors, or none when the world has no
    // normals.
    EXPECT_EQ(looked.Normals,
              std::vector<std::string>(fixture.Layout.Normals ? 12 : 0, "vn 0.00000 1.00000 0.00000"));
    EXPECT_EQ(looked.Faces, fixture.Layout.Normals ? facesWithNormals : faces);
    // Green 128 decodes to about 0.215860, which is 14146 of 65535 and is written 0.21585; without
    // the 16-bit step it would be 0.21586. In the same way 51 becomes 2170 of 65535, written
    // 0.03311. Alpha is not decoded: 96 / 255 gives 0.37647.
    EXPECT_EQ(level.Mtl, testing::CrLfLines({"newmtl texture0",
                                             "Ka 0 0 0",
                                             "Kd 1.00000 1.00000 1.00000",
                                             "Ks 0 0 0",
                                             "d 1.00000",
                                             "illum 1",
                                             "map_Kd stone.png",
                                             "",
                                             "newmtl texture1",
                                             "Ka 0 0 0",
                                             "Kd 0.00000 0.21585 1.00000",
                                             "Ks 0 0 0",
                                             "d 0.37647",
                                             "illum 1",
                                             "",
                                             "newmtl texture2",
                                             "Ka 0 0 0",
                                             "Kd 1.00000 0.03311 0.00000",
                                             "Ks 0 0 0",
                                             "d 1.00000",
                                             "illum 1",
                                             "map_Kd moss.png",
                                             ""}));
}

// Four versions, with and without normals, with and without colours, and none, one or two texture
// sets: 48 worlds.
std::vector<TFixture> EveryVersionAndFlagCombination() {
    std::vector<TFixture> fixtures;
    for (const char* version : {"3.1", "3.5", "3.6", "3.7"})
        for (const bool normals : {false, true})
            for (const bool colours : {false, true})
                for (const std::uint32_t sets : {0u, 1u, 2u}) {
                    TLayout layout;
                    layout.Normals = normals;
                    layout.Colours = colours;
                    // The second set is switched on only together with the first, so an extra set
                    // never stands alone.
                    layout.TexCoords = sets > 0;
                    layout.ExtraUV = sets == 2;
                    fixtures.push_back({version, layout});
                }
    return fixtures;
}

// The last argument names each case by its version and flags. GoogleTest needs the names to be
// unique and without dots, so "3.1" is written as "3_1".
INSTANTIATE_TEST_SUITE_P(Fixtures, StructuredReadingTest,
                         ::testing::ValuesIn(EveryVersionAndFlagCombination()), [](const auto& testCase) {
                             const TFixture& f = testCase.param;
                             std::string name = std::string("v") + f.Version +
                                                (f.Layout.Normals ? "_normals" : "") +
                                                (f.Layout.Colours ? "_colours" : "") + "_sets" +
                                                std::to_string(f.Layout.TexCoordSets());
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// On the game's own files the structured reading changes nothing: every world the generator
// writes in the game's layout, every material textured, converts to the bytes the window
// programs write under the switches that fit.
TEST(StructuredReadingEquivalenceTest, GameLayoutWorldsConvertAsTheFittingSwitchesDo) {
    TScratchDirectory directory;
    // Sixteen worlds, each converted with and without the split by materials, which makes 32
    // comparisons.
    for (const bool normals : {false, true})
        for (const bool extraUV : {false, true})
            for (const TMeshKind kind : {TMeshKind::TriangleLists, TMeshKind::TriangleStrips})
                for (const bool plugin129 : {false, true}) {
                    TWorldOptions world;
                    // Seeds 5 to 8, chosen by the two vertex switches alone. Worlds that differ
                    // only in mesh kind or plugin therefore share a seed.
                    world.Seed =
                        5 + static_cast<std::uint64_t>(normals) * 2 + static_cast<std::uint64_t>(extraUV);
                    world.Sectors = 6;
                    world.MaxVertices = 90;
                    world.Materials = 7;
                    world.Layout.Normals = normals;
                    world.Layout.ExtraUV = extraUV;
                    world.Meshes = kind;
                    world.Plugin129 = plugin129;
                    world.EveryMaterialTextured = true;
                    std::string bytes;
                    // The world arrives in parts, which are joined in the order they come. The
                    // whole is needed twice: as bytes for Convert and as a file for the survey.
                    GenerateWorld(world, [&](std::span<const std::uint8_t> part) {
                        bytes.append(part.begin(), part.end());
                    });
                    testing::WriteWholeFile(directory / "game.bsp", bytes);
                    const std::string source = (directory / "game.bsp").string();
                    const std::string what = std::string(normals ? "normals" : "") +
                                             (extraUV ? " extra-uv" : "") +
                                             (kind == TMeshKind::TriangleStrips ? " strips" : " lists") +
                                             (plugin129 ? " 0x129" : "");
                    for (const bool split : {false, true}) {
                        // The two sets of options differ in the reading alone, so a difference in
                        // the output can come only from there.
                        TConversionOptions switched;
                        switched.Reading = WindowReading(LayoutOf(normals, extraUV));
                        switched.SplitByMaterials = split;
                        TConversionOptions structured;
                        structured.SplitByMaterials = split;
                        structured.Reading = StructuredReadingOf(SurveyLevel(source));
                        const auto flat = testing::Convert(bytes, switched);
                        const auto tree = testing::Convert(bytes, structured);
                        // Checked before the comparison, because two runs that failed alike could
                        // also give equal output.
                        ASSERT_EQ(flat.Error, "") << what;
                        ASSERT_EQ(tree.Error, "") << what;
                        // Each run writes into a directory of its own, which its mtllib line names.
                        EXPECT_TRUE(testing::Body(flat) == testing::Body(tree)) << what;
                        // Keeps two nearly empty outputs from passing as equal.
                        EXPECT_GT(flat.Obj.size(), 1000u);
                        EXPECT_EQ(flat.Mtl, tree.Mtl) << what;
                    }
                }
}

}  // namespace
}  // namespace vantris
