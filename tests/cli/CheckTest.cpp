/*
 * Runs the built program with --check on the bundled sample, on generated worlds and on worlds
 * patched byte by byte, and holds its report and exit status to what is known of each file. Each
 * test works in a scratch directory of its own, which is also the program's working directory, so
 * bare file names go in and come back in the report. Expected counts come from the summary the
 * generator returns while it writes a world. Where a report speaks of a conversion, the same file
 * and switches are also converted and the two must agree.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "LevelGenerator.h"
#include "LevelWriter.h"
#include "StreamBuilder.h"
#include "stream/ChunkTypes.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TLayout;

// The report is compared as one whole text, so a change to its wording, its column widths or the
// order of its lines fails here first. The other tests look only for the parts they need.
TEST(CheckTest, ReportsWhatTheBundledSampleHolds) {
    TScratchDirectory directory;
    // A copy under a bare name keeps the path of the source tree out of the report, whose first
    // line is the name as given, and leaves a directory whose files can be counted afterwards.
    fs::copy_file(VANTRIS_SAMPLE_PATH, directory / "sample.bsp");
    const TProgramResult result = RunCli({"--check", "sample.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out,
              "sample.bsp\n"
              "  bytes:           29584\n"
              "  version stamp:   0x00000310 (RenderWare 3.1.0)\n"
              "  world flags:     0xE at byte 60: no normals, colours, 1 texture set\n"
              "  layout:          no normals, colours, 1 texture set, by the World's flags, which every "
              "sector fits\n"
              "  triangle order:  material first (material, A, B, C), as version 3.1 writes it\n"
              "  sectors:         6 (6 with vertices, 0 without)\n"
              "  vertices:        454\n"
              "  triangles:       710\n"
              "  faces:           every triangle is written exactly once\n"
              "  materials:       6 (5 with a texture, 1 without)\n"
              "    texture0       asphalt_00\n"
              "    texture1       brick_00\n"
              "    texture2       concrete_00\n"
              "    texture3       grass_00\n"
              "    texture4       (no texture)\n"
              "    texture5       rail_00\n"
              "  meshes:          6 Bin Meshes with 18 meshes, all triangle lists\n"
              "  plugin chunks:   0x11D (6 times, 1444 bytes), 0x120 (6 times, 24 bytes), 0x294AF01 (6 "
              "times, 736 bytes), "
              "0x294AF04 (6 times, 48 bytes), skipped whole\n"
              "  switches:        none given: the file is read by its own structure\n");
    // Nothing is written.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.Path()), fs::directory_iterator()), 1);
}

// Pairs the four combinations of the two layout flags with triangle lists and triangle strips, two
// cases each. The counts are taken from the generator's summary, so changing the seed or the sizes
// needs no change to the expected text.
TEST(CheckTest, CountsAgreeWithTheGeneratorForEveryLayoutAndMeshKind) {
    TScratchDirectory directory;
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
        // Seed 17, five sectors of at most 80 vertices and seven materials. The file name is the
        // same for every case, so each round writes over the world of the round before.
        levelgen::TWorldOptions options = SmallWorldOptions(c.Layout, 17, 5, 80, 7);
        options.Meshes = c.Kind;
        const auto summary = WriteWorldWith(directory / "level.bsp", options);
        const TProgramResult result = RunCli({"--check", "level.bsp"}, directory.Path());
        const std::string& out = result.Out;
        const auto n = [](std::uint64_t value) { return std::to_string(value); };
        // Both numbers are the sector total: the generated world is expected to have vertices in
        // each of its sectors, which leaves 0 without.
        EXPECT_TRUE(Contains(out, "  sectors:         " + n(summary.Sectors) + " (" + n(summary.Sectors) +
                                      " with vertices, 0 without)\n"))
            << out;
        EXPECT_TRUE(Contains(out, "  vertices:        " + n(summary.Vertices) + "\n")) << out;
        EXPECT_TRUE(Contains(out, "  triangles:       " + n(summary.Triangles) + "\n")) << out;
        // The two parts must add up to the total, so the untextured count is taken as the
        // difference and not from a field of its own.
        EXPECT_TRUE(Contains(out, "  materials:       " + n(summary.Materials) + " (" +
                                      n(summary.TexturedMaterials) + " with a texture, " +
                                      n(summary.Materials - summary.TexturedMaterials) + " without)\n"))
            << out;
        EXPECT_TRUE(Contains(out, "  faces:           every triangle is written exactly once\n")) << out;
        EXPECT_TRUE(Contains(out, "  meshes:          " + n(summary.Sectors) + " Bin Meshes with ")) << out;
        EXPECT_TRUE(Contains(out, std::string(", ") + c.Meshes + "\n")) << out;
        std::size_t textures = 0;
        // The pattern begins with a line end and four blanks, so it matches only the indented
        // material lines and not the words \"with a texture\" in the line above them. Stepping one
        // past each match keeps the search from finding the same line for ever.
        for (std::size_t at = 0; (at = out.find("\n    texture", at)) != std::string::npos; ++at) ++textures;
        // An untextured material has a line too, with \"(no texture)\" in place of a name, so the
        // number of lines equals the number of materials and not of textured ones.
        EXPECT_EQ(textures, summary.Materials);
        // The exit status follows the default switches only as far as the file itself goes.
        EXPECT_EQ(result.Status, 0);
    }
}

// Generated worlds of every library version and vertex flag combination, with plugin data in
// their Extensions: --check passes and the default conversion writes every triangle once.
TEST(CheckTest, EveryVersionAndFlagCombinationPassesAndConvertsWhole) {
    TScratchDirectory directory;
    // Four versions, two choices of normals, two of colours and three of texture sets make 48
    // worlds, and the program runs twice on each. The nested loops share one file name, so a world
    // must be checked and converted before the next is written.
    for (const char* version : {"3.1", "3.5", "3.6", "3.7"})
        for (const bool normals : {false, true})
            for (const bool colours : {false, true})
                for (const std::uint32_t sets : {0u, 1u, 2u}) {
                    levelgen::TWorldOptions options = SmallWorldOptions({}, 1, 3, 40);
                    // A version the generator does not take ends the whole test here, since the
                    // rounds after it would check a world of some other version.
                    ASSERT_TRUE(levelgen::ApplyRenderWareVersion(options, version));
                    options.Layout.Normals = normals;
                    options.Layout.Colours = colours;
                    // The number of sets is spread over two flags: 0 sets neither, 1 sets
                    // TexCoords alone, and 2 sets both TexCoords and ExtraUV.
                    options.Layout.TexCoords = sets > 0;
                    options.Layout.ExtraUV = sets == 2;
                    options.PluginData = true;
                    const auto summary = WriteWorldWith(directory / "level.bsp", options);
                    // Names the failing combination in the message, for example \"3.5 normals sets
                    // 2\"; without it a failure among the 48 could not be told from the others.
                    const std::string what = std::string(version) + (normals ? " normals" : "") +
                                             (colours ? " colours" : "") + " sets " + std::to_string(sets);
                    const TProgramResult check = RunCli({"--check", "level.bsp"}, directory.Path());
                    EXPECT_EQ(check.Status, 0) << what << "\n" << check.Out;
                    EXPECT_TRUE(
                        Contains(check.Out, "  faces:           every triangle is written exactly once\n"))
                        << what;
                    const TProgramResult run = RunCli({"level.bsp"}, directory.Path());
                    EXPECT_EQ(run.Status, 0) << what << run.Err;
                    EXPECT_EQ(run.Err, "") << what;
                    // The face count is held to the summary's Triangles and not to its FaceLines:
                    // the default reading writes faces of untextured materials as well. The match
                    // stops after the materials, so whatever the line says next is left open.
                    EXPECT_TRUE(Contains(run.Out, " (" + std::to_string(summary.Sectors) + " sectors, " +
                                                      std::to_string(summary.Vertices) + " vertices, " +
                                                      std::to_string(summary.Triangles) + " faces, " +
                                                      std::to_string(summary.Materials) + " materials, "))
                        << what << run.Out;
                }
}

TEST(CheckTest, NamesThePluginChunksItSkips) {
    TScratchDirectory directory;
    levelgen::TWorldOptions options;
    options.Sectors = 3;
    options.MaxVertices = 30;
    options.Plugin129 = true;
    options.PluginData = true;
    WriteWorldWith(directory / "plugin.bsp", options);
    const TProgramResult result = RunCli({"--check", "plugin.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Out;
    // Three sectors give three chunks each of 0x129 and 0x135, while 0x12E comes once. The sizes
    // are totals over the repeats: 48 bytes for 0x129 are 3 times 16. Ending the match with
    // \"skipped whole\" also fixes these three as the last of the list.
    EXPECT_TRUE(Contains(
        result.Out,
        ", 0x129 (3 times, 48 bytes), 0x135 (3 times, 72 bytes), 0x12E (1 time, 24 bytes), skipped whole\n"))
        << result.Out;
    // Together with the match above this fixes both ends of the list: 0x110 stands first, with 16
    // chunks of 24 bytes making 384.
    EXPECT_TRUE(Contains(result.Out, "  plugin chunks:   0x110 (16 times, 384 bytes), ")) << result.Out;
    // The window programs' walk enters those data chunks and goes astray: --check says so.
    const TProgramResult classic = RunCli({"--check", "--classic", "plugin.bsp"}, directory.Path());
    EXPECT_TRUE(Contains(
        classic.Out, "  switches:        the default --layout plain fits (the window programs' reading)\n"))
        << classic.Out;
}

TEST(CheckTest, ExitStatusTellsWhetherTheFileAndTheSwitchesGiveAFaithfulModel) {
    TScratchDirectory directory;
    // Every material textured: the window programs' reading then writes every face.
    levelgen::TWorldOptions normals = SmallWorldOptions({true, false}, 7, 3);
    normals.EveryMaterialTextured = true;
    WriteWorldWith(directory / "normals.bsp", normals);
    WriteWorld(directory / "plain.bsp", {false, false});
    std::string patched = ReadWholeFile(directory / "plain.bsp");
    // The offset is that of the Struct's own 12-byte chunk header, not of its data: the type lies
    // at +0, the size at +4 and the version at +8. Using at() makes a scan that finds no sector
    // throw instead of patching some other place.
    const std::size_t sector = SectorStructOffsets(patched).at(0);
    // Only the size field grows by 8; no bytes are added to the file. The Struct then claims more
    // than its counts of vertices and triangles account for under any layout, which is the damage
    // the report has to name.
    const std::uint32_t longer = U32At(patched, sector + 4) + 8;
    std::memcpy(patched.data() + sector + 4, &longer, 4);
    WriteWholeFile(directory / "patched.bsp", patched);
    // Read again from the unpatched file, so that the cut is the only damage in cut.bsp.
    const std::string whole = ReadWholeFile(directory / "plain.bsp");
    const std::size_t name = whole.find("brick_00");
    // Keeps the file up to and including \"bri\", so it ends inside a texture name in the Material
    // List. The World's header still gives the full size, and that is how the report can state
    // both ends: whole.size() as promised and name + 3 as found.
    WriteWholeFile(directory / "cut.bsp", whole.substr(0, name + 3));

    // The report numbers sectors from 1, so the sector at index 0 of the offsets is \"sector 1\"
    // in the lines below.
    const std::string sectorAt = std::to_string(sector);
    // Line is a part of the report and not always a whole line: entries without a line end at
    // their close are only the beginning of one, where the rest of the wording is left open.
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Line;
    } cases[] = {
        {{"normals.bsp"}, 0, "  switches:        none given: the file is read by its own structure\n"},
        {{"normals.bsp", "--layout", "plain"},
         1,
         "  switches:        --layout plain does not fit (the window programs' reading); --layout normals "
         "does\n"},
        {{"normals.bsp", "--normals"},
         0,
         "  switches:        --layout normals fits (the window programs' reading)\n"},
        {{"normals.bsp", "--layout", "auto"},
         0,
         "  switches:        --layout auto: the file is read by its own structure\n"},
        {{"patched.bsp"}, 1, "  damaged:         sector 1 at byte " + sectorAt + " fits no vertex layout: "},
        {{"patched.bsp", "--layout", "auto"},
         1,
         "  damaged:         sector 1 at byte " + sectorAt + " fits no vertex layout: "},
        {{"cut.bsp"},
         1,
         "  damaged:         cut short: the World at byte 0 says it ends at byte " +
             std::to_string(whole.size()) + ", but the file ends at byte " + std::to_string(name + 3) +
             "; the counts above cover the part before it\n"},
        {{"cut.bsp", "--layout", "plain"}, 1, "  damaged:         cut short: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--check"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TProgramResult result = RunCli(args, directory.Path());
        EXPECT_EQ(result.Status, c.Status) << c.Line;
        EXPECT_TRUE(Contains(result.Out, c.Line)) << c.Line << "\n" << result.Out;
    }
    // A file that cannot be opened is an error on standard error and not a \"damaged\" line of the
    // report, but it sets the same exit status 1.
    const TProgramResult missing = RunCli({"--check", "missing.bsp"}, directory.Path());
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, "vantris-cli: missing.bsp: File not found\n");
}

// With the window programs' reading --check runs the walk its conversion runs: sizes that fit do
// not vouch for a conversion that loses vertices or faces. Each case is converted too, so the
// report is held to what the conversion writes.
TEST(CheckTest, SwitchesAreCheckedByWhatTheirConversionWrites) {
    TScratchDirectory directory;
    // Giving every material a texture lets the window programs' reading write every triangle, so
    // any loss in the cases built on this file comes from the switches or the patch and not from
    // the materials.
    levelgen::TWorldOptions textured = SmallWorldOptions({false, false}, 1, 6);
    textured.EveryMaterialTextured = true;
    const auto all = WriteWorldWith(directory / "textured.bsp", textured);
    const auto some = WriteWorld(directory / "some.bsp", {false, false}, 5, 3);
    // Guards the test's own data: with seed 5 some triangles must belong to untextured materials,
    // or the \"some.bsp\" case would lose no faces and prove nothing. FaceLines counts what the
    // window programs' reading writes, Triangles what the world holds.
    ASSERT_LT(some.FaceLines, some.Triangles);
    std::string nan = ReadWholeFile(directory / "textured.bsp");
    // The bits of a signalling NaN in single precision: the exponent is all ones, the mantissa is
    // not zero, and its top bit, which would make it a quiet NaN, is clear.
    const std::uint32_t signalling = 0x7F800001;
    // In the second sector, 12 bytes skip the chunk header and 44 the fixed fields before the
    // vertices, so the patch lands on the first coordinate. No size or count changes, so the file
    // still fits its layout and only a walk that reads the floats can fail.
    std::memcpy(nan.data() + SectorStructOffsets(nan).at(1) + 12 + 44, &signalling, 4);
    WriteWholeFile(directory / "nan.bsp", nan);

    const auto n = [](std::uint64_t value) { return std::to_string(value); };
    const std::string allCounts = " of " + n(all.Vertices) + " vertices and ";
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Writes;  // the start of the writes line
        std::string Faces;   // the faces the conversion reports; none when it fails
    } cases[] = {
        {{"textured.bsp", "--layout", "plain"},
         0,
         n(all.Vertices) + allCounts + n(all.Triangles) + " of " + n(all.Triangles) +
             " triangles with --layout plain\n",
         n(all.Triangles)},
        {{"textured.bsp", "--classic"},
         0,
         n(all.Vertices) + allCounts + n(all.Triangles) + " of " + n(all.Triangles) +
             " triangles with --layout plain --classic\n",
         n(all.Triangles)},
        // Faces of untextured materials are not written by the window programs' reading.
        {{"some.bsp", "--layout", "plain"},
         1,
         n(some.Vertices) + " of " + n(some.Vertices) + " vertices and " + n(some.FaceLines) + " of " +
             n(some.Triangles) + " triangles with --layout plain\n",
         n(some.FaceLines)},
        // A layout that does not fit reads the first sector askew and loses the walk: later
        // sectors lost, no faces.
        {{"textured.bsp", "--layout", "normals"}, 1, "", ""},
        {{"nan.bsp", "--layout", "plain"}, 1, "nothing: the conversion with --layout plain fails: ", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--check"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TProgramResult check = RunCli(args, directory.Path());
        // Reading Args[1] is sound because every case names a file and at least one switch; a new
        // case must do the same.
        const std::string what = c.Args[0] + " " + c.Args[1];
        EXPECT_EQ(check.Status, c.Status) << what << "\n" << check.Out;
        const std::size_t line = check.Out.find("\n  writes:          ");
        ASSERT_NE(line, std::string::npos) << what << "\n" << check.Out;
        // The searched text is 20 characters long, its leading line end included, so what is left
        // begins with the first count, or with \"nothing\".
        const std::string writes = check.Out.substr(line + 20);
        // An empty Writes matches any text; the one case that leaves it empty is held to its
        // counts by the block below.
        EXPECT_TRUE(writes.starts_with(c.Writes)) << what << "\n" << writes;
        // The remainder keeps the index inside the list: with three arguments it picks the
        // layout's name, with two, as for --classic, it comes to 0 and picks the file name, which
        // is never \"normals\".
        if (c.Args[2 % c.Args.size()] == "normals") {
            // The line starts with the vertex count, and stoull stops at the blank after it. How
            // many vertices survive a misread sector is not fixed here, only that it is fewer than
            // the world has.
            const std::uint64_t vertices = std::stoull(writes);
            EXPECT_LT(vertices, all.Vertices) << writes;
            EXPECT_TRUE(Contains(writes, " vertices and 0 of " + n(all.Triangles) + " triangles")) << writes;
        }
        std::vector<std::string> convert(c.Args);
        convert.insert(convert.end(), {"-o", "out"});
        const TProgramResult run = RunCli(convert, directory.Path());
        // Both conditions are needed, since the \"normals\" case has no Faces either but its
        // conversion still reports a vertex count to compare. Where --check foretells a failure,
        // the conversion must fail too, and there are no counts to go on with.
        if (c.Faces.empty() && c.Writes.starts_with("nothing")) {
            EXPECT_EQ(run.Status, 1) << what;
            continue;
        }
        // The conversion's own counts: the vertices and faces the report says it writes.
        const std::string vertices = writes.substr(0, writes.find(' '));
        EXPECT_TRUE(Contains(run.Out, ", " + vertices + " vertices, ")) << what << "\n" << run.Out;
        if (!c.Faces.empty()) {
            EXPECT_TRUE(Contains(run.Out, " vertices, " + c.Faces + " faces, ")) << what << run.Out;
        }
    }
}

// The default reading's --check runs its conversion's walk as well: a float that no output can
// take, which the survey does not read, fails the check as it fails the conversion.
TEST(CheckTest, TheDefaultReadingIsCheckedByItsConversionsWalkToo) {
    TScratchDirectory directory;
    levelgen::TWorldOptions textured = SmallWorldOptions({false, false}, 1, 6);
    textured.EveryMaterialTextured = true;
    WriteWorldWith(directory / "whole.bsp", textured);
    std::string nan = ReadWholeFile(directory / "whole.bsp");
    const std::uint32_t signalling = 0x7F800001;
    // The same place as in the test above: the first coordinate of the second sector, past the
    // 12-byte header and 44 bytes of fields.
    const std::size_t at = SectorStructOffsets(nan).at(1) + 12 + 44;
    std::memcpy(nan.data() + at, &signalling, 4);
    WriteWholeFile(directory / "nan.bsp", nan);
    // The whole file is the control: it shows that the patched float alone turns both exit
    // statuses from 0 to 1.
    for (const std::string name : {"whole.bsp", "nan.bsp"}) {
        const TProgramResult check = RunCli({"--check", name}, directory.Path());
        const TProgramResult run = RunCli({name, "-o", "out"}, directory.Path());
        const bool damaged = name == "nan.bsp";
        EXPECT_EQ(check.Status, damaged ? 1 : 0) << check.Out;
        EXPECT_EQ(run.Status, damaged ? 1 : 0) << run.Err;
        // Compared with the flag and not merely expected, so the line must be there for the
        // patched file and must be missing for the whole one.
        EXPECT_EQ(Contains(check.Out, "\n  damaged:         the conversion fails: "), damaged) << check.Out;
        // The writes line belongs to the window programs' reading; the default reading tells a
        // failed conversion in its damaged line instead.
        EXPECT_FALSE(Contains(check.Out, "writes:")) << check.Out;
    }
}

// Copies of a triangle that every mesh lists: the default reading writes each once, and --check
// says so and passes, since every triangle of the world is written.
TEST(CheckTest, TrianglesHeldBySeveralMeshesAreReportedAsWrittenOnce) {
    TScratchDirectory directory;
    levelgen::TStreamBuilder world;
    world.Chunk(ChunkWorld, [&](levelgen::TStreamBuilder& w) {
        levelgen::WorldStruct(w, {});
        w.Chunk(ChunkMaterialList, [](levelgen::TStreamBuilder& l) {
            // One material, and -1 says that it is not a repeat of an earlier entry, so its own
            // Material chunk follows.
            l.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& s) { s.Int32(1).Int32(-1); });
            levelgen::TMaterialSpec material;
            material.Texture = "grass";
            levelgen::Material(l, material);
        });
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions.resize(4);
        // The material comes first, then the vertices: 50 copies of triangle 0, 1, 2 with material
        // 0. With the single triangle 1, 2, 3 added next, the sector holds 51 triangles.
        atomic.Sector.Triangles.assign(50, {0, 0, 1, 2});
        atomic.Sector.Triangles.push_back({0, 1, 2, 3});
        // Forty meshes list the copied triangle and a last one lists the other. A reading that
        // writes each of the 50 copies for each of the 40 meshes gives 40 times 50 plus 1, the
        // 2001 faces expected at the end; the default reading gives 51.
        atomic.Meshes.assign(40, {0, {0, 1, 2}});
        atomic.Meshes.push_back({0, {1, 2, 3}});
        levelgen::AtomicSection(w, atomic, {});
    });
    WriteWholeFile(directory / "copies.bsp", world.Str());
    const TProgramResult check = RunCli({"--check", "copies.bsp"}, directory.Path());
    EXPECT_EQ(check.Status, 0) << check.Out;
    // Only triangle 1, 2, 3 lies in a single mesh; the 50 copies lie in forty. The two numbers add
    // up to the 51 faces that the conversion below must write.
    EXPECT_TRUE(Contains(check.Out,
                         "  faces:           1 triangles written once, 50 held by more than one mesh "
                         "(written once, under the first mesh's material)\n"))
        << check.Out;
    const TProgramResult run = RunCli({"copies.bsp"}, directory.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, " 4 vertices, 51 faces, ")) << run.Out;
    // The window programs' reading writes what the file lists (2001 faces); --check counts the
    // distinct triangles its faces hold, each once.
    const TProgramResult listed = RunCli({"--check", "--layout", "plain", "copies.bsp"}, directory.Path());
    EXPECT_EQ(listed.Status, 0) << listed.Out;
    EXPECT_TRUE(Contains(listed.Out,
                         "  writes:          4 of 4 vertices and 51 of 51 triangles with --layout plain\n"))
        << listed.Out;
    const TProgramResult converted = RunCli({"--layout", "plain", "copies.bsp"}, directory.Path());
    EXPECT_TRUE(Contains(converted.Out, " 4 vertices, 2001 faces, ")) << converted.Out;
}

TEST(CheckTest, SeveralFilesAreReportedInOrderAndSummedUp) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    levelgen::TWorldOptions both = SmallWorldOptions({true, true}, 7, 3);
    both.EveryMaterialTextured = true;
    const auto summary = WriteWorldWith(directory / "b.bsp", both);
    // The switch stands between the file names yet holds for all three: a.bsp, named before it,
    // does not pass with --layout both. With c.bsp missing, only b.bsp passes, which gives the \"1
    // passed, 2 did not\" of the last line.
    const TProgramResult result =
        RunCli({"--check", "-j", "2", "a.bsp", "b.bsp", "--layout", "both", "c.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    const std::size_t a = result.Out.find("a.bsp\n");
    // The two line ends before the name are the blank line between reports. Finding a.bsp at 0 and
    // b.bsp after it shows that two jobs at once do not change the order of the output.
    const std::size_t b = result.Out.find("\n\nb.bsp\n");
    EXPECT_EQ(a, 0u) << result.Out;
    ASSERT_NE(b, std::string::npos) << result.Out;
    const std::string v = std::to_string(summary.Vertices), t = std::to_string(summary.Triangles);
    EXPECT_TRUE(
        result.Out.ends_with("--layout both fits (the window programs' reading)\n  writes:          " + v +
                             " of " + v + " vertices and " + t + " of " + t +
                             " triangles with --layout both\n3 files checked: 1 passed, 2 did not\n"))
        << result.Out;
    EXPECT_EQ(result.Err, "vantris-cli: c.bsp: File not found\n");
}

TEST(CheckTest, NamesFromTheCommandLineAndTheFileCannotDriveTheTerminal) {
    TScratchDirectory directory;
    WriteWorld(directory / "level.bsp", {});
    std::string bytes = ReadWholeFile(directory / "level.bsp");
    const std::size_t texture = bytes.find("asphalt_00");
    ASSERT_NE(texture, std::string::npos);
    // The new name is 10 bytes long like the old one, the escape character counting as one, so no
    // size in the file has to change and the world stays whole.
    bytes.replace(texture, 10, "as\x1b[31m_00");
    WriteWholeFile(directory / "level.bsp", bytes);
    // Windows takes no control character in a file name: there only the texture name has one.
    std::string name = "esc\x1b[31m\r.bsp";
    try {
        WriteWholeFile(directory / name, bytes);
    } catch (const std::exception&) {
        name = "level.bsp";
    }
    const TProgramResult result = RunCli({"--check", name}, directory.Path());
    EXPECT_EQ(result.Out.find('\x1b'), std::string::npos) << result.Out;
    EXPECT_EQ(result.Out.find('\r'), std::string::npos) << result.Out;
    // Control characters must come out as a backslash, x and two hex digits, so the carriage
    // return is \\x0d. The second form is expected only where the file system took the name.
    EXPECT_TRUE(result.Out.starts_with(name == "level.bsp" ? "level.bsp\n" : "esc\\x1b[31m\\x0d.bsp\n"))
        << result.Out;
    EXPECT_TRUE(Contains(result.Out, "as\\x1b[31m_00\n")) << result.Out;
}

// A Material List of thousands of repeats (each of the one before) is reported by its counts and
// its first 4096 entries, each with the texture of the material it comes down from.
TEST(CheckTest, LongMaterialListsAreListedInPart) {
    levelgen::TStreamBuilder stream;
    stream.Chunk(ChunkWorld, [](levelgen::TStreamBuilder& w) {
        levelgen::WorldStruct(w, {});
        w.Chunk(ChunkMaterialList, [](levelgen::TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& s) {
                // Entry 0 has its own material, and entry i names entry i - 1. The last of the
                // 5000 is thus 4999 steps from the one Material chunk that follows, and its
                // texture can be told only by following the chain or carrying the result forward.
                s.Int32(5000).Int32(-1);
                for (std::int32_t i = 1; i < 5000; ++i) s.Int32(i - 1);
            });
            levelgen::TMaterialSpec material;
            material.Texture = "grass";
            levelgen::Material(l, material);
        });
    });
    TScratchDirectory directory;
    WriteWholeFile(directory / "long.bsp", stream.Str());
    const TProgramResult result = RunCli({"--check", "long.bsp"}, directory.Path());
    EXPECT_TRUE(Contains(result.Out,
                         "  materials:       5000 (5000 with a texture, 0 without)\n"
                         "    texture0       grass\n"))
        << result.Out;
    // The last entry listed is 4095, since numbering starts at 0, and 5000 less 4096 leaves the
    // 904 that are only counted. The totals above still cover all 5000.
    EXPECT_TRUE(Contains(result.Out,
                         "    texture4095    grass\n"
                         "    ...            904 more, not listed\n"))
        << result.Out;
    EXPECT_FALSE(Contains(result.Out, "texture4096")) << result.Out;
}

}  // namespace
}  // namespace vantris::testing
