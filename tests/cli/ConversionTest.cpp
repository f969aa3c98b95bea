/*
 * Converts generated worlds with the built program and compares the files, the report lines and
 * the exit status with what is expected. Where whole files matter, the expected bytes come from
 * ConvertFile called in this process with the matching options, or from a second run of the
 * program. Both conversions must be given the same target name, because the mtllib line repeats
 * it. EngineOutputs deletes what it wrote, so it has to run either before the program or after the
 * program's files have been read.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CliRunner.h"
#include "LevelWriter.h"
#include "StreamBuilder.h"
#include "stream/ChunkTypes.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TLayout;

// Splits at line feeds. A line feed at the end opens no further line, so "a\nb\n" and "a\nb" both
// give two lines, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // Without this, end + 1 would wrap round to 0 and the loop would start over from the first
        // line.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Each row pairs a command line with the options it should amount to. A switch that reaches the
// engine with another meaning, or not at all, shows as a difference in the OBJ or MTL bytes.
TEST(ConversionTest, OutputIsWhatConvertFileWritesWithTheSameSwitches) {
    TScratchDirectory directory;
    WriteWorld(directory / "plain.bsp", {false, false});
    WriteWorld(directory / "normals.bsp", {true, false});
    WriteWorld(directory / "both.bsp", {true, true});
    {
        levelgen::TWorldOptions options;
        options.Sectors = 2;
        options.MaxVertices = 40;
        // The one world here written with this option on. The rows read it in three ways: with
        // --classic, with no switch and with --layout plain.
        options.Plugin129 = true;
        WriteWorldWith(directory / "plugin.bsp", options);
    }
    // Builds a row's options from the defaults, so a row states just what its switches change.
    const auto with = [](auto change) {
        TConversionOptions options;
        // Has to come before LevelLook is set, which is taken from the reading chosen here.
        change(options);
        // The command line's own look goes with its own reading.
        options.LevelLook = options.Reading.Structured;
        return options;
    };
    const struct {
        std::string Source;
        std::vector<std::string> Args;
        TConversionOptions Options;
    } cases[] = {
        // Without a layout switch the file is read by its own structure.
        {"plain.bsp", {}, with([](auto& o) { o.Reading = StructuredReading(); })},
        {"plain.bsp", {"--split"}, with([](auto& o) {
             o.SplitByMaterials = true, o.Reading = StructuredReading();
         })},
        {"plain.bsp", {"--no-smoothing"}, with([](auto& o) {
             o.SmoothingGroups = false, o.Reading = StructuredReading();
         })},
        {"plain.bsp", {"--ext", ".tga"}, with([](auto& o) {
             o.TextureExtension = [] { return std::string(".tga"); };
             o.Reading = StructuredReading();
         })},
        {"plain.bsp", {"--ext=", "--layout", "plain"}, with([](auto& o) {
             // "--ext=" is an empty text given on purpose, so the expected extension is a function
             // returning an empty string. The reading stays at its default, as --layout plain asks
             // for.
             o.TextureExtension = [] { return std::string(); };
         })},
        {"plain.bsp", {"--vertex-colors"}, with([](auto& o) {
             o.VertexColors = true, o.Reading = StructuredReading();
         })},
        {"plain.bsp", {"--vertex-colors", "--layout", "plain"}, with([](auto& o) { o.VertexColors = true; })},
        {"normals.bsp", {"--scale", "0.0254", "--vertex-colors"}, with([](auto& o) {
             o.Scale = 0.0254f, o.VertexColors = true, o.Reading = StructuredReading();
         })},
        // --classic asks for VantrisClassic's reading, which is the flat walk.
        {"plugin.bsp", {"--classic"}, with([](auto& o) {
             // The other window readings pass a layout alone; this one also passes its own set of
             // leaf types, and so differs from --layout plain.
             o.Reading = WindowReading(TVertexLayout::Plain, VantrisClassicLeafTypes);
         })},
        {"plugin.bsp", {}, with([](auto& o) { o.Reading = StructuredReading(); })},
        {"plugin.bsp", {"--layout", "plain"}, {}},
        {"normals.bsp", {"--normals"}, with([](auto& o) {
             o.Reading = WindowReading(TVertexLayout::Normals);
         })},
        {"both.bsp", {"--layout", "both", "--split", "--ext", "bmp"}, with([](auto& o) {
             o.Reading = WindowReading(TVertexLayout::Both), o.SplitByMaterials = true;
             o.TextureExtension = [] { return std::string("bmp"); };
         })},
        {"both.bsp", {"--layout=auto", "--no-smoothing"}, with([](auto& o) {
             o.SmoothingGroups = false;
             o.Reading = StructuredReading();
         })},
    };
    for (const auto& c : cases) {
        const std::string source = (directory / c.Source).string();
        const std::string target = (directory / "out").string();
        // Runs before the program, to the same target. Its files are removed again, so whatever
        // FilesOf reads below was written by the program.
        const TOutputs expected = EngineOutputs(source, target, c.Options);
        // An engine run that failed would leave nothing worth comparing, so the test stops here.
        ASSERT_EQ(expected.Error, "");
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {source, "-o", target});
        const TProgramResult result = RunCli(args, directory.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        // The layouts named in the rows fit their worlds, so not even a warning is expected.
        EXPECT_EQ(result.Err, "");
        EXPECT_TRUE(FilesOf(directory / "out.obj") == expected) << c.Source << " " << c.Args.size();
    }
}

TEST(ConversionTest, LineAfterEachFileCountsWhatWasWritten) {
    TScratchDirectory directory;
    const auto summary = WriteWorld(directory / "level.bsp", {});
    const TProgramResult result = RunCli({"level.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0);
    // The line is compared in two parts because the seconds between them differ from run to run.
    // The counts come from the generator's summary, not from the written file.
    const std::string expected =
        "level.bsp: wrote level.obj and level.obj.mtl (" + std::to_string(summary.Sectors) + " sectors, " +
        std::to_string(summary.Vertices) + " vertices, " + std::to_string(summary.Triangles) + " faces, " +
        std::to_string(summary.Materials) + " materials, ";
    EXPECT_TRUE(result.Out.starts_with(expected)) << result.Out;
    EXPECT_TRUE(result.Out.ends_with(" s)\n")) << result.Out;
    EXPECT_EQ(Lines(result.Out).size(), 1u);  // no batch summary for a single file
}

TEST(ConversionTest, TargetsAndTheMtllibLineTheyGive) {
    const struct {
        std::string Source;
        std::vector<std::string> Args;
        std::string Obj;  // relative to the working directory
        std::string Mtllib;
    } cases[] = {
#ifdef _WIN32
        // Windows joins with "\\", and only "\\" and ":" end a directory name in the mtllib line.
        {"sub/park.BSP", {}, "sub/park.obj", "mtllib sub/park.obj.mtl"},
        {"sub/park.bsp", {"-d", "out"}, "out\\park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-d", "out/"}, "out/park.obj", "mtllib out/park.obj.mtl"},
        {"sub\\park.bsp", {"-d", "out\\"}, "out\\park.obj", "mtllib park.obj.mtl"},
        {"sub\\park.bsp", {"-d", ".\\"}, "park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-d", "."}, "park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-o", "model.OBJ"}, "model.OBJ.obj", "mtllib model.OBJ.obj.mtl"},
        {"sub/park.bsp", {"-o", "out\\model.obj"}, "out\\model.obj", "mtllib model.obj.mtl"},
        {"sub/park.level", {}, "sub/park.level.obj", "mtllib sub/park.level.obj.mtl"},
#else
        {"sub/park.BSP", {}, "sub/park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-d", "out"}, "out/park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-d", "out/"}, "out/park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-d", "."}, "park.obj", "mtllib park.obj.mtl"},
        {"sub/park.bsp", {"-o", "model.OBJ"}, "model.OBJ.obj", "mtllib model.OBJ.obj.mtl"},
        {"sub/park.bsp", {"-o", "out/model.obj"}, "out/model.obj", "mtllib model.obj.mtl"},
        {"sub/park.level", {}, "sub/park.level.obj", "mtllib park.level.obj.mtl"},
#endif
    };
    for (const auto& c : cases) {
        // A new directory for each row, since rows share targets: -d out and -d out/ both give
        // park.obj in out, and a file left by one would satisfy the checks of the next.
        TScratchDirectory directory;
        fs::create_directories(directory / "sub");
        fs::create_directories(directory / "out");
        WriteWorld(directory / c.Source, {});
        std::vector<std::string> args = c.Args;
        args.push_back(c.Source);
        const TProgramResult result = RunCli(args, directory.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        const std::string obj = ReadWholeFile(directory / c.Obj);
        // The line ends on both sides make this a match of the whole line, so a longer name that
        // merely begins the same does not pass.
        EXPECT_TRUE(Contains(obj, "\r\n" + c.Mtllib + "\r\n")) << c.Obj;
        EXPECT_TRUE(fs::exists(directory / (c.Obj + ".mtl"))) << c.Obj;
        EXPECT_TRUE(result.Out.starts_with(c.Source + ": wrote " + c.Obj + " and " + c.Obj + ".mtl ("))
            << result.Out;
    }
}

// Four sources with two faults of different kinds, run two at a time. The good ones must come out
// as if converted alone, and the exit status must still tell that something failed.
TEST(ConversionTest, OneDamagedFileFailsAloneAndIsNamedWithItsMessage) {
    TScratchDirectory directory;
    WriteWorld(directory / "first.bsp", {}, 1);
    WriteWorld(directory / "last.bsp", {}, 2);
    WriteWorld(directory / "whole.bsp", {}, 3);
    // Cut inside the first sector's positions: the World says how long it should be.
    const std::string whole = ReadWholeFile(directory / "whole.bsp");
    // at(0) throws when the scan finds no sector, so the cut is never computed from an offset that
    // is not there.
    const std::size_t sector = SectorStructOffsets(whole).at(0);
    // Counted from the Struct's header: 12 bytes for the header itself, then 64 into its content.
    // A header at byte 1000 would give a cut at byte 1076.
    const std::size_t cut = sector + 12 + 44 + 20;
    WriteWholeFile(directory / "cut.bsp", whole.substr(0, cut));

    const TProgramResult result =
        RunCli({"-j", "2", "first.bsp", "cut.bsp", "missing.bsp", "last.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    // The generated World starts at byte 0 and fills its file, so the end it declares is the size
    // before the cut, and the end found is the cut itself.
    EXPECT_TRUE(
        Contains(result.Err, "vantris-cli: cut.bsp: cut short: the World at byte 0 says it ends at byte " +
                                 std::to_string(whole.size()) + ", but the file ends at byte " +
                                 std::to_string(cut) + "\n"))
        << result.Err;
    EXPECT_TRUE(Contains(result.Err, "vantris-cli: missing.bsp: File not found\n")) << result.Err;
    EXPECT_FALSE(Contains(result.Err, "first.bsp")) << result.Err;
    EXPECT_FALSE(Contains(result.Err, "last.bsp")) << result.Err;

    const std::vector<std::string> lines = Lines(result.Out);
    // Stops the test on another count, because the lines are indexed below: one for each converted
    // file and one for the batch. The failed files appear on standard error instead.
    ASSERT_EQ(lines.size(), 3u) << result.Out;
    // The report follows the order of the command line, although two files are converted at once.
    EXPECT_TRUE(lines[0].starts_with("first.bsp: wrote first.obj and first.obj.mtl (")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("last.bsp: wrote last.obj and last.obj.mtl (")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("4 files: 2 converted, 2 failed (")) << lines[2];

    for (const std::string name : {"first", "last"}) {
        // Read before EngineOutputs runs, which writes the same names in this directory and then
        // removes them.
        const TOutputs written = FilesOf(directory / (name + ".obj"));
        EXPECT_TRUE(written == EngineOutputs(name + ".bsp", name, StructuredOptions(), directory.Path()))
            << name;
    }
    // Damage is found before anything is written.
    EXPECT_FALSE(fs::exists(directory / "cut.obj"));
    EXPECT_FALSE(fs::exists(directory / "cut.obj.mtl"));
    EXPECT_FALSE(fs::exists(directory / "missing.obj"));
}

// What is no world, or no whole one, fails the default reading with its byte; under explicit
// switches the run ends as the window programs' would, and the finding is a warning.
TEST(ConversionTest, DamageFailsTheDefaultReadingAndIsAWarningUnderSwitches) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "zeros.bsp", std::string(4096, '\0'));
    WriteWholeFile(directory / "empty.bsp", "");
    const struct {
        std::string Source;
        std::string Message;
    } cases[] = {
        {"zeros.bsp", "not a RenderWare world: the first chunk at byte 0 has type 0x0 (a World is 0xB)"},
        {"empty.bsp", "not a RenderWare world: the source holds no bytes"},
#ifndef _WIN32
        // A source that is no regular file and reads empty.
        {"/dev/null", "not a RenderWare world: the source holds no bytes"},
#endif
    };
    for (const auto& c : cases) {
        // Each source is first converted and then checked; both must end with 1, but they tell the
        // damage in different places.
        for (const std::string check : {"", "--check"}) {
            std::vector<std::string> args{c.Source, "-o", "out"};
            // Replaces the whole list, since --check refuses to be used together with -o.
            if (!check.empty()) args = {check, c.Source};
            const TProgramResult failed = RunCli(args, directory.Path());
            EXPECT_EQ(failed.Status, 1) << c.Source << check;
            // A conversion tells the damage as its one line on standard error; --check puts it
            // into its report on standard output.
            if (check.empty()) {
                EXPECT_EQ(failed.Err, "vantris-cli: " + c.Source + ": " + c.Message + "\n") << c.Source;
                EXPECT_FALSE(fs::exists(directory / "out.obj")) << c.Source;
            } else {
                EXPECT_TRUE(Contains(failed.Out, "  damaged:         " + c.Message + ";")) << failed.Out;
            }
        }
        const TProgramResult switched =
            RunCli({"--layout", "plain", c.Source, "-o", "out"}, directory.Path());
        EXPECT_EQ(switched.Status, 0) << c.Source;
        EXPECT_EQ(switched.Err, "vantris-cli: warning: " + c.Source + ": " + c.Message + "\n") << c.Source;
        EXPECT_TRUE(fs::exists(directory / "out.obj")) << c.Source;
        // Both files go before the next source, whose failing conversion is expected to leave no
        // out.obj.
        fs::remove(directory / "out.obj");
        fs::remove(directory / "out.obj.mtl");
    }
}

// A single source gets the same "name: message" line as one in a batch, and neither a report line
// nor a summary on standard output.
TEST(ConversionTest, SingleFileFailureNamesTheFileToo) {
    TScratchDirectory directory;
    const TProgramResult result = RunCli({"missing.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vantris-cli: missing.bsp: File not found\n");
    EXPECT_EQ(result.Out, "");
}

TEST(ConversionTest, ParallelRunsWriteTheSameBytesAsOneAtATime) {
    TScratchDirectory directory;
    std::vector<std::string> sources;
    for (int i = 0; i < 5; ++i) {
        const fs::path source = directory / ("level" + std::to_string(i) + ".bsp");
        // The two remainders give all four layouts over five files: 0 and 2 have neither flag, 1
        // has both, 3 the first and 4 the second. The seeds 100 to 104 make the contents differ
        // too.
        WriteWorld(source, {i % 2 == 1, i % 3 == 1}, 100 + static_cast<std::uint64_t>(i), 4);
        sources.push_back(source.string());
    }
    // The two command lines differ in the number after -j alone. "-d ." with absolute sources puts
    // each run's files in its own working directory under equal names, so the mtllib lines agree
    // as well.
    std::vector<std::string> serial{"-q", "--layout", "auto", "-d", ".", "-j", "1"};
    std::vector<std::string> parallel{"-q", "--layout", "auto", "-d", ".", "-j", "2"};
    serial.insert(serial.end(), sources.begin(), sources.end());
    parallel.insert(parallel.end(), sources.begin(), sources.end());
    fs::create_directories(directory / "serial");
    fs::create_directories(directory / "parallel");
    const TProgramResult one = RunCli(serial, directory / "serial");
    const TProgramResult two = RunCli(parallel, directory / "parallel");
    EXPECT_EQ(one.Status, 0) << one.Err;
    EXPECT_EQ(two.Status, 0) << two.Err;
    for (int i = 0; i < 5; ++i) {
        const std::string obj = "level" + std::to_string(i) + ".obj";
        const TOutputs a = FilesOf(directory / "serial" / obj);
        // Two empty results would compare equal, so one side must be shown to hold something.
        EXPECT_FALSE(a.Obj.empty());
        EXPECT_TRUE(a == FilesOf(directory / "parallel" / obj)) << obj;
    }
}

TEST(ConversionTest, VertexColoursFollowEachPosition) {
    using namespace levelgen;
    TSectorSpec sector;
    sector.Positions = {{1, 2, 3}, {4.5f, -5, 6.25f}, {0.5f, 0, -1}};
    // Each byte is written divided by 255: 128 gives 0.50196, and 51, 102 and 204 give 0.2, 0.4
    // and 0.8. The fourth value, such as the 7 here, does not appear in the OBJ file.
    sector.Colours = {{255, 128, 0, 255}, {0, 0, 0, 0}, {51, 102, 204, 7}};
    // The second coordinate is written negated: 0 and 1 come out as "vt 0.00000 -1.00000".
    sector.TexCoords = {{0, 1}, {1, 0.25f}, {0.5f, 0.75f}};
    sector.Triangles = {{0, 0, 1, 2}};
    TAtomicSpec atomic;
    atomic.Sector = sector;
    atomic.Meshes = {{0, {0, 1, 2}}};
    const std::vector<TMaterialSpec> materials{{std::string("grass"), "", {}}};
    TScratchDirectory directory;
    for (const TLayout layout : {TLayout{false, false}, TLayout{true, true}}) {
        TStreamBuilder stream;
        World(stream, TWorldInfo{}, materials, [&](TStreamBuilder& b) { AtomicSection(b, atomic, layout); });
        WriteWholeFile(directory / "level.bsp", stream.Str());
        // Enough for the two layouts of this loop, which Normals alone tells apart.
        const std::string name = layout.Normals ? "both" : "plain";
        const TProgramResult result =
            RunCli({"--vertex-colors", "--layout", name, "level.bsp"}, directory.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        const std::string obj = ReadWholeFile(directory / "level.obj");
        // One unbroken stretch of text, so it also fixes the order of the vertices and that the
        // texture coordinates follow them after a blank line.
        EXPECT_TRUE(Contains(obj,
                             "\r\n\r\n"
                             "v 1.00000 2.00000 3.00000 1.00000 0.50196 0.00000\r\n"
                             "v 4.50000 -5.00000 6.25000 0.00000 0.00000 0.00000\r\n"
                             "v 0.50000 0.00000 -1.00000 0.20000 0.40000 0.80000\r\n"
                             "\r\nvt 0.00000 -1.00000 \r\n"))
            << name << "\n"
            << obj;
        // Apart from the colours, the model is the one written without them.
        const TProgramResult plainRun =
            RunCli({"--layout", name, "level.bsp", "-o", "uncoloured"}, directory.Path());
        EXPECT_EQ(plainRun.Status, 0);
        std::string uncoloured = ReadWholeFile(directory / "uncoloured.obj");
        std::string coloured = obj;
        // Takes the colours out again, so "3.00000 1.00000 0.50196 0.00000" becomes "3.00000". The
        // carriage return ties each search to the end of a line, and the length less one leaves it
        // in place. Colours that are not found make replace throw, which fails the test.
        for (const char* colours :
             {" 1.00000 0.50196 0.00000\r", " 0.00000 0.00000 0.00000\r", " 0.20000 0.40000 0.80000\r"})
            coloured.replace(coloured.find(colours), std::strlen(colours) - 1, "");
        // Drops the header block: the 4 skips the two line ends, so the result begins at "mtllib".
        const auto mtllib = [](std::string text) { return text.substr(text.find("\r\n\r\nmtllib ") + 4); };
        // Compares from the end of the mtllib line on, since that line names level in one file and
        // uncoloured in the other.
        EXPECT_EQ(mtllib(coloured).substr(mtllib(coloured).find("\r\n")),
                  mtllib(uncoloured).substr(mtllib(uncoloured).find("\r\n")));
        EXPECT_EQ(ReadWholeFile(directory / "level.obj.mtl"),
                  ReadWholeFile(directory / "uncoloured.obj.mtl"));
    }
}

#ifndef _WIN32
// A Material List of millions of repeats is held by the survey and again by the conversion (or
// --check's walk): the survey's table must be gone before the walk makes its own, or the run holds
// the file's size twice over.
TEST(ConversionTest, TheSurveysMaterialTableIsReleasedBeforeTheWalk) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in its quarantine";
#endif
    constexpr std::int32_t Entries = 4'000'000;  // 16 MB of entries
    levelgen::TStreamBuilder stream;
    stream.Chunk(ChunkWorld, [](levelgen::TStreamBuilder& w) {
        levelgen::WorldStruct(w, {});
        w.Chunk(ChunkMaterialList, [](levelgen::TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& s) {
                // The count comes first, then -1 for entry 0, which has a Material of its own
                // further down.
                s.Int32(Entries).Int32(-1);
                // Each later entry names the one before it: entry 1 holds 0, entry 2 holds 1. Four
                // million entries thus need a single Material chunk, and nearly all of the file is
                // the table.
                for (std::int32_t i = 1; i < Entries; ++i) s.Int32(i - 1);
            });
            levelgen::TMaterialSpec material;
            material.Texture = "grass";
            levelgen::Material(l, material);
        });
    });
    TScratchDirectory directory;
    WriteWholeFile(directory / "repeats.bsp", stream.Str());
    // About 15,625 KB, which puts the limit below near 27,900 KB. File and one more table together
    // would take about 31,250 KB, so a second table held at the same time is noticed.
    const long fileKilobytes = static_cast<long>(stream.Str().size() / 1024);
    // GNU time forks the program, whose peak is then its own: a child spawned from this process
    // would report this process's peak, which holds the file's bytes.
    if (!fs::exists("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time (Debian's time)";
    for (const char* run : {"-q", "--check"}) {
        // %M is the peak resident size in kilobytes. It goes to a file of its own, apart from
        // anything the program prints, and the quotes keep paths with blanks whole.
        const std::string command = "cd '" + directory.Path().string() +
                                    "' && /usr/bin/time -f %M -o peak.txt '" + VANTRIS_CLI_PATH + "' " + run +
                                    " repeats.bsp > /dev/null";
        // GNU time passes on the program's exit status and writes an extra line when it is not 0,
        // so the number is read only after a run that succeeded.
        ASSERT_EQ(std::system(command.c_str()), 0) << run;
        const long peakKilobytes = std::stol(ReadWholeFile(directory / "peak.txt"));
        // The file once, and the 4 to 9 MB every run takes.
        EXPECT_LT(peakKilobytes, fileKilobytes + 12 * 1024) << run << ": file " << fileKilobytes << " KB";
    }
}
#endif

}  // namespace
}  // namespace vantris::testing
