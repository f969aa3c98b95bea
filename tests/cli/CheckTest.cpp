#include <gtest/gtest.h>

#include "CliRunner.h"
#include "LevelWriter.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TLayout;

TEST(CheckTest, ReportsWhatTheBundledSampleHolds) {
    TempDirectory directory;
    fs::copy_file(VANTRIS_SAMPLE_PATH, directory / "sample.bsp");
    const TProgramResult result = RunCli({"--check", "sample.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out,
              "sample.bsp\n"
              "  bytes:           29584\n"
              "  version stamp:   0x00000310 (RenderWare 3.1.0)\n"
              "  layout:          plain (every sector Struct fits it)\n"
              "  sectors:         6 (6 with vertices, 0 without)\n"
              "  vertices:        454\n"
              "  triangles:       710\n"
              "  materials:       6 (5 with a texture name)\n"
              "    texture0       asphalt_00\n"
              "    texture1       brick_00\n"
              "    texture2       concrete_00\n"
              "    texture3       grass_00\n"
              "    texture5       rail_00\n"
              "  meshes:          6 Bin Meshes with 18 meshes, all triangle lists\n"
              "  unknown chunks:  none\n"
              "  switches:        the default --layout plain fits\n");
    // Nothing is written.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.Path()), fs::directory_iterator()), 1);
}

TEST(CheckTest, CountsAgreeWithTheGeneratorForEveryLayoutAndMeshKind) {
    TempDirectory directory;
    const struct {
        TLayout Layout;
        levelgen::TMeshKind Kind;
        const char* Meshes;
    } cases[] = {
        {{false, false}, levelgen::TMeshKind::TriangleLists, "all triangle lists"},
        {{true, false}, levelgen::TMeshKind::TriangleStrips, "all triangle strips"},
        {{false, true}, levelgen::TMeshKind::TriangleLists, "all triangle lists"},
        {{true, true}, levelgen::TMeshKind::TriangleStrips, "all triangle strips"},
    };
    for (const auto& c : cases) {
        levelgen::TWorldOptions options;
        options.Seed = 17;
        options.Sectors = 5;
        options.MaxVertices = 80;
        options.Materials = 7;
        options.Layout = c.Layout;
        options.Meshes = c.Kind;
        const auto summary = WriteWorldWith(directory / "level.bsp", options);
        const TProgramResult result = RunCli({"--check", "level.bsp"}, directory.Path());
        const std::string& out = result.Out;
        const auto n = [](std::uint64_t value) { return std::to_string(value); };
        EXPECT_TRUE(Contains(out, "  sectors:         " + n(summary.Sectors) + " (" + n(summary.Sectors) + " with vertices, 0 without)\n")) << out;
        EXPECT_TRUE(Contains(out, "  vertices:        " + n(summary.Vertices) + "\n")) << out;
        EXPECT_TRUE(Contains(out, "  triangles:       " + n(summary.Triangles) + "\n")) << out;
        EXPECT_TRUE(Contains(out, "  materials:       " + n(summary.Materials) + " (" + n(summary.TexturedMaterials) + " with a texture name)\n")) << out;
        EXPECT_TRUE(Contains(out, "  meshes:          " + n(summary.Sectors) + " Bin Meshes with ")) << out;
        EXPECT_TRUE(Contains(out, std::string(", ") + c.Meshes + "\n")) << out;
        std::size_t textures = 0;
        for (std::size_t at = 0; (at = out.find("\n    texture", at)) != std::string::npos; ++at) ++textures;
        EXPECT_EQ(textures, summary.TexturedMaterials);
        // The exit status follows the default switches only as far as the file itself goes.
        EXPECT_EQ(result.Status, 0);
    }
}

TEST(CheckTest, NamesChunkTypesTheWalkEntersWithoutKnowingThem) {
    TempDirectory directory;
    levelgen::TWorldOptions options;
    options.Sectors = 3;
    options.MaxVertices = 30;
    options.Plugin129 = true;
    WriteWorldWith(directory / "plugin.bsp", options);
    const std::string bytes = ReadWholeFile(directory / "plugin.bsp");
    std::size_t first = 0;
    while (U32At(bytes, first) != ChunkPlugin129 || U32At(bytes, first + 8) != levelgen::DefaultVersion) first += 4;

    const TProgramResult vantris = RunCli({"--check", "plugin.bsp"}, directory.Path());
    EXPECT_TRUE(Contains(vantris.Out, "  unknown chunks:  none\n")) << vantris.Out;
    const TProgramResult classic = RunCli({"--check", "--classic", "plugin.bsp"}, directory.Path());
    // Entered, its payload is read as headers and the walk goes out of step: 0x129 comes first,
    // then whatever the bytes after it say, cut short after a few types.
    EXPECT_TRUE(Contains(classic.Out, "  unknown chunks:  0x129 (1 time, first at byte " + std::to_string(first) + "), ")) << classic.Out;
    EXPECT_TRUE(Contains(classic.Out, " other types in ")) << classic.Out;
    const std::size_t line = classic.Out.find("  unknown chunks:");
    const std::string unknown = classic.Out.substr(line, classic.Out.find('\n', line) - line);
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = unknown.find("first at byte", at)) != std::string::npos; ++at) ++listed;
    EXPECT_EQ(listed, 6u) << unknown;
}

TEST(CheckTest, ExitStatusTellsWhetherTheFileAndTheSwitchesGiveAFaithfulModel) {
    TempDirectory directory;
    WriteWorld(directory / "normals.bsp", {true, false});
    WriteWorld(directory / "plain.bsp", {false, false});
    std::string patched = ReadWholeFile(directory / "plain.bsp");
    const std::size_t sector = SectorStructOffsets(patched).at(0);
    const std::uint32_t longer = U32At(patched, sector + 4) + 8;
    std::memcpy(patched.data() + sector + 4, &longer, 4);
    WriteWholeFile(directory / "patched.bsp", patched);
    const std::string whole = ReadWholeFile(directory / "plain.bsp");
    const std::size_t name = whole.find("brick_00");
    WriteWholeFile(directory / "cut.bsp", whole.substr(0, name + 3));

    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Line;
    } cases[] = {
        {{"normals.bsp"}, 0, "  switches:        the default --layout plain does not fit; --layout normals does\n"},
        {{"normals.bsp", "--layout", "plain"}, 1, "  switches:        --layout plain does not fit; --layout normals does\n"},
        {{"normals.bsp", "--normals"}, 0, "  switches:        --layout normals fits\n"},
        {{"normals.bsp", "--layout", "auto"}, 0, "  switches:        --layout auto picks normals\n"},
        {{"patched.bsp"}, 1, "  layout:          none; no vertex layout fits every sector: sector 1 at byte " + std::to_string(sector) + " fits none, "},
        {{"patched.bsp", "--layout", "auto"}, 1, "  switches:        --layout auto finds no layout; the file would not be converted\n"},
        {{"cut.bsp"}, 1, "  damaged:         the walk stops at byte " + std::to_string(name - 12) + ": Read beyond end of file; the counts above cover the part before it\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--check"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TProgramResult result = RunCli(args, directory.Path());
        EXPECT_EQ(result.Status, c.Status) << c.Line;
        EXPECT_TRUE(Contains(result.Out, c.Line)) << result.Out;
    }
    const TProgramResult missing = RunCli({"--check", "missing.bsp"}, directory.Path());
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, "vantris-cli: missing.bsp: File not found\n");
}

TEST(CheckTest, SeveralFilesAreReportedInOrderAndSummedUp) {
    TempDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    WriteWorld(directory / "b.bsp", {true, true});
    const TProgramResult result = RunCli({"--check", "-j", "2", "a.bsp", "b.bsp", "--layout", "both", "c.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    const std::size_t a = result.Out.find("a.bsp\n");
    const std::size_t b = result.Out.find("\n\nb.bsp\n");
    EXPECT_EQ(a, 0u) << result.Out;
    ASSERT_NE(b, std::string::npos) << result.Out;
    EXPECT_TRUE(result.Out.ends_with("--layout both fits\n3 files checked: 1 passed, 2 did not\n")) << result.Out;
    EXPECT_EQ(result.Err, "vantris-cli: c.bsp: File not found\n");
}

}  // namespace
}  // namespace vantris::testing
