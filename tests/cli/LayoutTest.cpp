/*
 * Converts small generated worlds with the command-line program and compares the files, messages
 * and exit status with what the engine gives for the same input under known options.
 * StructuredOptions stands for the default reading, in which the file's own structure decides the
 * layout, and OptionsFor for a layout forced by switches. Damaged input comes from
 * WritePatchedWorld, which also returns the byte offset and the size sentence that the messages
 * must quote. Expected outputs are computed before the program runs, usually on the same source
 * and target names, so a difference in the files comes from the reading and not from the names.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "LevelWriter.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TLayout;

// The flags stand in the order normals, extra texture set. Name is more than a label: it becomes
// the stem of the generated file, and the switches test below opens normals.bsp, plain.bsp,
// extra-uv.bsp and both.bsp by these names.
const struct {
    const char* Name;
    TLayout Layout;
} Layouts[] = {
    {"plain", {false, false}},
    {"normals", {true, false}},
    {"extra-uv", {false, true}},
    {"both", {true, true}},
};

// Forces one layout on the whole file, the way --layout does, whatever the sectors' sizes say.
// StructuredOptions is the counterpart that lets the file decide.
TConversionOptions OptionsFor(TLayout layout) {
    TConversionOptions options;
    options.Reading = WindowReading(LayoutOf(layout.Normals, layout.ExtraUV));
    return options;
}

// What the sector reader consumes under each layout, as the refusal spells it out.
std::string Needs(std::uint32_t size, std::int32_t vertices, std::int32_t triangles) {
    // Three vertices and one triangle need 44 + 72 + 8 = 124 bytes plain. Normals add 4 bytes a
    // vertex (136), the extra texture set 8 (148), both 12 (160). The test with mixed sectors
    // below meets the first two of these numbers again in the program's warning.
    const std::int64_t plain = 44 + 24 * std::int64_t{vertices} + 8 * std::int64_t{triangles};
    return "its Struct holds " + std::to_string(size) + " bytes, but " + std::to_string(vertices) +
           " vertices and " + std::to_string(triangles) + " triangles need " + std::to_string(plain) +
           " (plain), " + std::to_string(plain + 4 * vertices) + " (normals), " +
           std::to_string(plain + 8 * vertices) + " (extra-uv) or " + std::to_string(plain + 12 * vertices) +
           " (both)";
}

// Offset is where the damaged sector's Struct header starts, which is the byte the messages name.
// Needs is the complete size sentence for that sector, with the false size already in it.
struct TPatchedWorld {
    std::size_t Offset = 0;
    std::string Needs;
};

// A generated plain world whose second sector Struct claims 4 bytes more than it holds.
TPatchedWorld WritePatchedWorld(const fs::path& path) {
    WriteWorld(path, {});
    std::string bytes = ReadWholeFile(path);
    const std::size_t at = SectorStructOffsets(bytes).at(1);
    // The chunk header is 12 bytes, with the size in its second word. Only this word changes and
    // no bytes are added, so the counts inside stay true. Four bytes too many would match another
    // layout only for a sector of a single vertex, where normals cost exactly 4 bytes; with more
    // vertices nothing fits.
    const std::uint32_t size = U32At(bytes, at + 4) + 4;
    std::memcpy(bytes.data() + at + 4, &size, 4);
    WriteWholeFile(path, bytes);
    // Past the 12-byte header the triangle count lies at 4 and the vertex count at 8. Needs takes
    // the vertices first, so the two reads are in the opposite order to the file.
    return {at, Needs(size, I32At(bytes, at + 12 + 8), I32At(bytes, at + 12 + 4))};
}

// Each layout is written with and without a texture on every material and read twice, once with no
// switch and once with --layout auto. Both readings must give the same files, which pins auto as
// the default.
TEST(LayoutTest, WithoutSwitchesEachGeneratedWorldIsReadByItsStructure) {
    TScratchDirectory directory;
    for (const auto& world : Layouts) {
        for (const bool everyTextured : {false, true}) {
            levelgen::TWorldOptions options = SmallWorldOptions(world.Layout, 11, 4);
            options.EveryMaterialTextured = everyTextured;
            const std::string source = (directory / (std::string(world.Name) + ".bsp")).string();
            WriteWorldWith(source, options);
            const std::string target = (directory / "out").string();
            const TOutputs expected = EngineOutputs(source, target, StructuredOptions());
            ASSERT_EQ(expected.Error, "") << world.Name;
            // Where every material has a texture, the game's own layout reads as the switches that fit.
            // (compared in the window programs' look, which is the switches' only one).
            if (everyTextured) {
                // Only the look is changed here; the reading stays structured. Equality with the
                // forced layout therefore says that both ways of finding the layout arrive at the
                // same vertices and faces.
                TConversionOptions windowLook = StructuredOptions();
                windowLook.LevelLook = false;
                EXPECT_TRUE(EngineOutputs(source, target, windowLook) ==
                            EngineOutputs(source, target, OptionsFor(world.Layout)))
                    << world.Name;
            }
            for (const std::vector<std::string>& reading :
                 {std::vector<std::string>{}, std::vector<std::string>{"--layout", "auto"}}) {
                std::vector<std::string> args = reading;
                args.insert(args.end(), {source, "-o", target});
                const TProgramResult result = RunCli(args, directory.Path());
                EXPECT_EQ(result.Status, 0) << world.Name << result.Err;
                // A generated world's sectors agree with its flags, so even a warning would be
                // wrong here, not just an error.
                EXPECT_EQ(result.Err, "") << world.Name;
                EXPECT_TRUE(FilesOf(directory / "out.obj") == expected) << world.Name;
            }
        }
    }
}

// The refusal must come before any output: status 1, nothing on standard output and neither the
// model nor its MTL in the folder. Naming auto explicitly must not change that.
TEST(LayoutTest, ASectorThatFitsNoLayoutIsRefusedWithItsByte) {
    TScratchDirectory directory;
    const TPatchedWorld patched = WritePatchedWorld(directory / "patched.bsp");
    for (const std::vector<std::string>& reading :
         {std::vector<std::string>{}, std::vector<std::string>{"--layout", "auto"}}) {
        std::vector<std::string> args = reading;
        args.push_back("patched.bsp");
        const TProgramResult result = RunCli(args, directory.Path());
        EXPECT_EQ(result.Status, 1);
        EXPECT_TRUE(result.Err.starts_with("vantris-cli: patched.bsp: damaged: sector 2 at byte " +
                                           std::to_string(patched.Offset) +
                                           " fits no vertex layout: its Struct holds "))
            << result.Err;
        // " need " is six characters long, so the comparison starts at the first byte total and
        // covers the totals of all four layouts. The wording between "holds" and those totals is
        // left open.
        EXPECT_TRUE(result.Err.ends_with(patched.Needs.substr(patched.Needs.find(" need ") + 6) + "\n"))
            << result.Err;
        EXPECT_EQ(result.Out, "");
        EXPECT_FALSE(fs::exists(directory / "patched.obj"));
        EXPECT_FALSE(fs::exists(directory / "patched.obj.mtl"));
    }
}

TEST(LayoutTest, SectorsThatDisagreeWithTheFlagsAreReadByTheirSizeWithAWarning) {
    using namespace levelgen;
    // One triangle is used for all three sectors, so they differ only in the layout passed to
    // AtomicSection. That keeps the sizes easy to check: 136 bytes with normals and 124 without.
    TAtomicSpec atomic;
    atomic.Sector.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    atomic.Sector.Triangles = {{0, 0, 1, 2}};
    atomic.Meshes = {{0, {0, 1, 2}}};
    TMaterialSpec grass;
    grass.Texture = "grass";
    const std::vector<TMaterialSpec> materials{grass};
    std::size_t first = 0;
    TStreamBuilder stream;
    World(stream, TWorldInfo{}, materials, [&](TStreamBuilder& b) {
        // The offset is known only while the stream is being built, so it is caught from inside
        // the callback, before the first sector is added. The warning below must name this byte.
        first = b.Size() + 12;  // the Struct after the Atomic Section header
        AtomicSection(b, atomic, {true, false});
        AtomicSection(b, atomic, {false, false});
        AtomicSection(b, atomic, {true, false});
    });
    TScratchDirectory directory;
    WriteWholeFile(directory / "mixed.bsp", stream.Str());
    const TOutputs expected = EngineOutputs("mixed.bsp", "mixed", StructuredOptions(), directory.Path());
    const TProgramResult result = RunCli({"mixed.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    // Sectors 1 and 3 carry normals that the World's flags deny. The first is described in full
    // and the other only counted, so a level with many such sectors still gives one line. The
    // second sector fits the flags and is not counted.
    EXPECT_EQ(result.Err,
              "vantris-cli: warning: mixed.bsp: sector 1 at byte " + std::to_string(first) +
                  " does not fit the World's format flags (no normals, colours, 1 texture set: 124 bytes; "
                  "its Struct holds 136), so its size decides: normals, colours, 1 texture set; 1 later "
                  "sector disagrees too\n");
    EXPECT_TRUE(FilesOf(directory / "mixed.obj") == expected);
    // Every sector's vertices and faces are there, those with normals naming them: the normals
    // are numbered apart from the vertices once a sector has none.
    EXPECT_TRUE(Contains(expected.Obj, "f 1/1/1 2/2/2 3/3/3\r\n")) << expected.Obj;
    // The second sector has no normals, so its faces name only position and texture coordinate.
    EXPECT_TRUE(Contains(expected.Obj, "f 4/4 5/5 6/6\r\n")) << expected.Obj;
    // The third sector's positions start at 7, after two sectors of three vertices, but its
    // normals start at 4, because the second sector added none. One shared counter would point
    // these faces at normals 7 to 9, which do not exist.
    EXPECT_TRUE(Contains(expected.Obj, "f 7/7/4 8/8/5 9/9/6\r\n")) << expected.Obj;
}

TEST(LayoutTest, AWorldWithoutGeometryConvertsWithAWarning) {
    using namespace levelgen;
    TStreamBuilder stream;
    // The one sector is left at its defaults and the material list is empty.
    World(stream, TWorldInfo{}, {}, [&](TStreamBuilder& b) { AtomicSection(b, TAtomicSpec{}, {}); });
    TScratchDirectory directory;
    WriteWholeFile(directory / "empty.bsp", stream.Str());
    const TProgramResult run = RunCli({"empty.bsp"}, directory.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err,
              "vantris-cli: warning: empty.bsp: no sector has vertices: the model will hold no geometry\n");
    const TProgramResult check = RunCli({"--check", "empty.bsp"}, directory.Path());
    EXPECT_EQ(check.Status, 0);
    // With no vertices the four totals in Needs are equal, so a Struct's size cannot tell the
    // layouts apart. The check names the World's flags as its source instead.
    EXPECT_TRUE(Contains(check.Out,
                         "  layout:          no normals, colours, 1 texture set (the World's flags; no "
                         "sector has vertices)\n"))
        << check.Out;
}

// Explicit switches are obeyed even when they are wrong: the files must equal the engine's under
// the same forced layout, and the mismatch shows only as a warning. A reading that runs off the
// data fails, and its partial files are compared too.
TEST(LayoutTest, SwitchesThatDoNotFitWarnButWriteExactlyWhatTheyProduce) {
    TScratchDirectory directory;
    for (const auto& world : Layouts)
        WriteWorld(directory / (std::string(world.Name) + ".bsp"), world.Layout, 5, 2);
    const TPatchedWorld patched = WritePatchedWorld(directory / "patched.bsp");
    const std::string normalsStruct =
        std::to_string(SectorStructOffsets(ReadWholeFile(directory / "normals.bsp")).at(0));
    const std::string plainStruct =
        std::to_string(SectorStructOffsets(ReadWholeFile(directory / "plain.bsp")).at(0));
    const std::string extraStruct =
        std::to_string(SectorStructOffsets(ReadWholeFile(directory / "extra-uv.bsp")).at(0));
    // Args and Switches must describe the same layout, since one drives the program and the other
    // the engine. Lone switches are reported under their layout name, so --normals appears as
    // "--layout normals" in the warning.
    const struct {
        std::string Source;
        std::vector<std::string> Args;
        TLayout Switches;
        std::string Warning;  // empty: none expected
    } cases[] = {
        {"normals.bsp",
         {"--layout", "plain"},
         {false, false},
         "sector 1 at byte " + normalsStruct + " does not fit --layout plain ("},
        {"plain.bsp",
         {"--layout", "both"},
         {true, true},
         "sector 1 at byte " + plainStruct + " does not fit --layout both ("},
        {"extra-uv.bsp",
         {"--normals"},
         {true, false},
         "sector 1 at byte " + extraStruct + " does not fit --layout normals ("},
        {"both.bsp", {"--normals", "--extra-uv"}, {true, true}, ""},
        {"plain.bsp", {"--layout", "plain"}, {false, false}, ""},
        {"patched.bsp",
         {"--layout", "plain"},
         {false, false},
         "sector 2 at byte " + std::to_string(patched.Offset) + " does not fit --layout plain (" +
             patched.Needs + "); no vertex layout fits every sector: "},
    };
    // Runs parallel to cases by index, so a case added there needs its entry here at the same
    // place. The empty strings belong to the cases without a warning, which leave the loop before
    // this table is read.
    const std::string fitting[] = {"--layout normals fits every sector",
                                   "--layout plain fits every sector",
                                   "--layout extra-uv fits every sector",
                                   "",
                                   "",
                                   patched.Needs};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string source = (directory / c.Source).string();
        const std::string target = (directory / "out").string();
        // The engine's result may hold an error as well as files. It is not a test failure: it
        // decides which exit status and message the program must show.
        const TOutputs expected = EngineOutputs(source, target, OptionsFor(c.Switches));
        // --keep-partial: what a failed run wrote is kept, as the window programs keep it.
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--keep-partial", source, "-o", target});
        const TProgramResult result = RunCli(args, directory.Path());
        EXPECT_TRUE(FilesOf(directory / "out.obj") == expected) << c.Source;
        EXPECT_EQ(result.Status, expected.Error.empty() ? 0 : 1) << c.Source;
        if (!expected.Error.empty()) {
            EXPECT_TRUE(Contains(result.Err, "vantris-cli: " + source + ": " + expected.Error +
                                                 " (chunk of type 0x1 at byte "))
                << result.Err;
        }
        if (c.Warning.empty()) {
            EXPECT_FALSE(Contains(result.Err, "warning")) << result.Err;
            continue;
        }
        const std::string head = "vantris-cli: warning: " + source + ": " + c.Warning;
        // The warning about the switches must be the first thing on standard error, ahead of the
        // failure line if the run fails.
        EXPECT_TRUE(result.Err.starts_with(head)) << result.Err;
        const std::string mismatch = fitting[i] + "; the output follows the switches given\n";
        EXPECT_TRUE(Contains(result.Err, mismatch)) << result.Err;
        // What keeps the structured reading from the file comes second; only the patched file has it.
        const std::string rest =
            result.Err.substr(std::min(result.Err.size(), result.Err.find(mismatch) + mismatch.size()));
        if (c.Source == "patched.bsp") {
            EXPECT_TRUE(rest.starts_with("vantris-cli: warning: " + source + ": damaged: sector 2 at byte "))
                << result.Err;
        } else {
            EXPECT_FALSE(Contains(rest, "warning")) << "warned twice: " << result.Err;
        }
    }
}

}  // namespace
}  // namespace vantris::testing
