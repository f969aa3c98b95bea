/*
 * Runs whole conversions on small chunk streams built in memory or on scratch files, then compares
 * the OBJ and MTL text, the error and the recorded hook calls with exact expectations. Most tests
 * go through Convert, which hands a failure back as text in its result. Those that care about file
 * names, existing files or the stop outcome call ConvertFile directly and catch TRunError. Hooks
 * serve both as a log of call order and as a way to change options or stop in the middle of a run.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ConversionFixture.h"
#include "Conversion.h"
#include "StreamBuilder.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::Convert;
using testing::CrLfLines;
using testing::HeaderBlock;
using testing::ReadWholeFile;
using testing::TScratchDirectory;
using testing::WriteWholeFile;

// The suffix is compared with its case, so "LEVEL.OBJ" still gains ".obj". The MTL name is built
// on the finished OBJ name, not on the target: "level" gives "level.obj" and then "level.obj.mtl".
TEST(OutputNamesTest, ObjSuffixIsAddedUnlessPresentInExactlyThatCase) {
    const struct {
        std::string Target, Obj;
    } cases[] = {
        {"C:\\out\\level", "C:\\out\\level.obj"},
        {"C:\\out\\level.obj", "C:\\out\\level.obj"},
        {"C:\\out\\LEVEL.OBJ", "C:\\out\\LEVEL.OBJ.obj"},
        {"/out/level.Obj", "/out/level.Obj.obj"},
        {"obj", "obj.obj"},
        {".obj", ".obj"},
        {"", ".obj"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ObjPathFor(c.Target), c.Obj) << c.Target;
        EXPECT_EQ(MtlPathFor(ObjPathFor(c.Target)), c.Obj + ".mtl");
    }
}

TEST(ProgressTest, PercentageRoundsHalvesToEvenAndStopsAt100) {
    const struct {
        std::uint64_t Position, Length;
        int Percent;
    } cases[] = {
        {1, 8, 12},                            // 12.5 goes down to the even 12
        {27, 200, 14},                         // 13.5 goes up to the even 14
        {992, 1000, 99},                       // the walk ended with 8 bytes unread
        {1000, 1000, 100}, {5000, 1000, 100},  // past the end after a skip
        {0, 1000, 0},      {1, 3, 33},        {2, 3, 67}, {0x7FFFFFFF, 0xFFFFFFFFu, 50},
    };
    // The last case lies just under 50 percent and rounds up to it. Its position times 100 does
    // not fit in 32 bits, so arithmetic of that width would show here.
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercentage(c.Position, c.Length), c.Percent) << c.Position << "/" << c.Length;
}

// Keeps hook calls in one list, so a test checks their order as well as their number. The hooks
// hold a pointer to this object, which must therefore stay in place and outlive the run.
struct Recorded {
    std::vector<std::string> Calls;
    TConversionHooks Hooks() {
        TConversionHooks hooks;
        hooks.RunStarted = [this] { Calls.push_back("started"); };
        hooks.ProcessPendingEvents = [this] { Calls.push_back("events"); };
        hooks.ReportProgress = [this](int percent) { Calls.push_back(std::to_string(percent)); };
        return hooks;
    }
};

TEST(ConvertFileTest, ShortSourceWritesHeaderOnlyAndReportsNothing) {
    // A chunk header takes 12 bytes, so the last length is exactly one header with nothing after
    // it. Even that is not walked as a chunk: no "events" entry and no percentage follow
    // "started".
    for (std::size_t length : {0, 1, 12}) {
        Recorded recorded;
        const auto result = Convert(std::string(length, '\x01'), {}, recorded.Hooks());
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(result.Obj, HeaderBlock(result.ObjPath));
        EXPECT_EQ(result.Mtl, "");
        EXPECT_EQ(recorded.Calls, std::vector<std::string>{"started"});
    }
}

TEST(ConvertFileTest, LeafReachingPastTheEndGivesOneChunkAndOneHundredPercent) {
    TStreamBuilder stream;
    // The header claims 1000 bytes but one follows, so the file has 13. The skip lands far past
    // the end, which is no error and counts as 100 percent.
    stream.Header(ChunkCollisionPlg, 1000).Zeros(1);
    Recorded recorded;
    const auto result = Convert(stream.Str(), {}, recorded.Hooks());
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(recorded.Calls, (std::vector<std::string>{"started", "events", "100"}));
}

TEST(ConvertFileTest, ProgressFollowsEveryChunkAndStopsWithBytesUnread) {
    // 980 bytes of leaf, then 8 bytes that are never read: 992 of 1000.
    TStreamBuilder stream;
    // The extension is entered, not skipped, so the first report comes after its 12-byte header:
    // 12 of 1000 is 1.2, shown as 1. The leaf adds 12 + 968 bytes, and 99.2 is shown as 99.
    stream.Header(ChunkExtension, 980).Header(ChunkCollisionPlg, 968).Zeros(968).Zeros(8);
    ASSERT_EQ(stream.Size(), 1000u);
    Recorded recorded;
    Convert(stream.Str(), {}, recorded.Hooks());
    EXPECT_EQ(recorded.Calls, (std::vector<std::string>{"started", "events", "1", "events", "99"}));
}

TEST(ConvertFileTest, MissingSourceCreatesNoOutputAndCallsNoHook) {
    TScratchDirectory directory;
    Recorded recorded;
    try {
        ConvertFile((directory / "none.bsp").string(), (directory / "out").string(), {}, recorded.Hooks());
        // FAIL returns from the test without throwing, so the handler below sees only what
        // ConvertFile threw.
        FAIL();
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    // Not even "started" is logged: RunStarted must wait until the files have been opened.
    EXPECT_TRUE(recorded.Calls.empty());
    EXPECT_FALSE(std::filesystem::exists(directory / "out.obj"));
    EXPECT_FALSE(std::filesystem::exists(directory / "out.obj.mtl"));
}

TEST(ConvertFileTest, TargetInMissingDirectoryIsAnInvalidFilenameAndNoHookRuns) {
    TScratchDirectory directory;
    // The source exists and is longer than one header, so hooks would run if the walk began. Only
    // the target can cause the failure.
    WriteWholeFile(directory / "level.bsp", std::string(20, '\0'));
    Recorded recorded;
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "nowhere" / "out").string(), {},
                    recorded.Hooks());
        FAIL();
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "Invalid filename");
    }
    EXPECT_TRUE(recorded.Calls.empty());
}

TEST(ConvertFileTest, ExistingOutputsAreReplacedNotAppended) {
    TScratchDirectory directory;
    // An empty source yields just the header block and an empty MTL, so anything left of the 5000
    // old bytes would show.
    WriteWholeFile(directory / "level.bsp", "");
    WriteWholeFile(directory / "out.obj", std::string(5000, 'x'));
    WriteWholeFile(directory / "out.obj.mtl", std::string(5000, 'y'));
    ConvertFile((directory / "level.bsp").string(), (directory / "out.obj").string(), {});
    EXPECT_EQ(ReadWholeFile(directory / "out.obj"), HeaderBlock((directory / "out.obj").string()));
    EXPECT_EQ(ReadWholeFile(directory / "out.obj.mtl"), "");
}

TEST(ConvertFileTest, OutputNamingTheSourceIsRefusedBeforeAnythingIsTouched) {
    TScratchDirectory directory;
    TStreamBuilder stream;
    stream.Header(ChunkCollisionPlg, 4).Zeros(4).Zeros(20);
    // The target "x" leads to both of these names, and the source takes each in turn.
    for (const std::string name : {"x.obj", "x.obj.mtl"}) {
        WriteWholeFile(directory / name, stream.Str());
        try {
            ConvertFile((directory / name).string(), (directory / "x").string(), {});
            // Unlike FAIL, this does not leave the test, so the second name is still tried.
            ADD_FAILURE() << name;
        } catch (const TRunError& error) {
            EXPECT_STREQ(error.what(), "File access denied");
        }
        EXPECT_EQ(ReadWholeFile(directory / name), stream.Str());
        // The other output must be missing too, so the check has to come before either file is
        // opened for writing.
        EXPECT_FALSE(std::filesystem::exists(directory / (name == "x.obj" ? "x.obj.mtl" : "x.obj")))
            << "no output may be created";
        // The next round expects "x.obj" not to exist, so the source of this round has to go.
        std::filesystem::remove(directory / name);
    }
}

TEST(ConvertFileTest, MtlNameLinkedToTheObjFileIsRefused) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", std::string(40, '\0'));
    WriteWholeFile(directory / "x.obj", "an earlier model");
    std::error_code linkError;
    // A relative link target is resolved from the link's own directory, so the link names the
    // "x.obj" beside it. The error_code overload reports failure without throwing, which lets the
    // test skip where links are not permitted.
    std::filesystem::create_symlink("x.obj", directory / "x.obj.mtl", linkError);
    if (linkError) GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "x").string(), {});
        FAIL() << "both outputs went into one file";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
    EXPECT_EQ(ReadWholeFile(directory / "x.obj"), "an earlier model")
        << "refused before anything was emptied";

    // A link that only comes to name the model once the model is created is caught as well.
    std::filesystem::remove(directory / "x.obj");
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "x").string(), {});
        FAIL() << "both outputs went into one file";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
    // With "x.obj" gone the link dangles, and the clash appears only once the OBJ has been
    // created. That is why an empty file remains here, whereas the first refusal left the old text
    // alone.
    EXPECT_EQ(ReadWholeFile(directory / "x.obj"), "");
}

TEST(ConvertFileTest, FailedRunKeepsEveryLineWrittenBeforeTheFailure) {
    TStreamBuilder stream;
    // The third integer announces two vertices, but the data ends after the three floats of the
    // first. Reading the second vertex fails, when the material entry and the first "v" line have
    // already been written.
    stream.Header(ChunkMaterial, 0)
        .Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("grass"); })
        .Header(ChunkAtomicSection, 0)
        .Header(ChunkStruct, 100)
        .Int32(0)
        .Int32(0)
        .Int32(2)
        .Zeros(32)
        .Float(1)
        .Float(2)
        .Float(3);
    const auto result = Convert(stream.Str());
    EXPECT_EQ(result.Error, "Read beyond end of file");
    EXPECT_NE(result.Mtl.find("map_Kd grass.png\r\n"), std::string::npos);
    EXPECT_EQ(testing::Body(result),
              CrLfLines({"# Object number 1", "# 0 faces", "# 2 vertices", "", "v 1.00000 2.00000 3.00000"}));
}

TEST(ConvertFileTest, ExtensionIsAskedForEveryEntryAtTheMomentItIsWritten) {
    TStreamBuilder stream;
    for (const char* name : {"a", "b", "c"})
        stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [&](TStreamBuilder& s) { s.Text(name); });
    stream.Zeros(12);
    // The option's callback reads this variable by reference, so a change made during the run
    // reaches entries written later.
    std::string current = ".png";
    TConversionOptions options;
    options.TextureExtension = [&] { return current; };
    TConversionHooks hooks;
    int chunks = 0;
    // After the second material's String has been taken, the user picks ".tga".
    hooks.ProcessPendingEvents = [&] {
        // Chunks 1 and 2 are the first material and its String, 3 and 4 the second pair. The entry
        // for "b" must already be written when the hook runs for chunk 4, so only "c" gets ".tga".
        if (++chunks == 4) current = ".tga";
    };
    const auto result = Convert(stream.Str(), options, hooks);
    EXPECT_NE(result.Mtl.find("map_Kd a.png\r\n"), std::string::npos);
    EXPECT_NE(result.Mtl.find("map_Kd b.png\r\n"), std::string::npos);
    EXPECT_NE(result.Mtl.find("map_Kd c.tga\r\n"), std::string::npos);
}

TEST(ConvertFileTest, StopRequestEndsTheRunAtAChunkBoundaryWithFilesClosed) {
    TStreamBuilder stream;
    for (const char* name : {"a", "b", "c"})
        stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [&](TStreamBuilder& s) { s.Text(name); });
    stream.Zeros(12);
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", stream.Str());
    int chunks = 0;
    TConversionHooks hooks;
    // Answers true on the second call, which comes after the String of "a" has been handled. Its
    // entry is therefore in the file, while "b" is never reached.
    hooks.StopRequested = [&] { return ++chunks == 2; };
    EXPECT_EQ(ConvertFile((directory / "level.bsp").string(), (directory / "o").string(), {}, hooks),
              TRunOutcome::Stopped);
    const std::string mtl = ReadWholeFile(directory / "o.obj.mtl");
    EXPECT_NE(mtl.find("map_Kd a.png"), std::string::npos);
    EXPECT_EQ(mtl.find("map_Kd b.png"), std::string::npos);
}

TEST(ConvertFileTest, RunsShareNoStateOneAfterAnotherOrOnTwoThreads) {
    TStreamBuilder stream;
    stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("grass"); });
    stream.Header(ChunkAtomicSection, 0)
        .Header(ChunkStruct, 0)
        .Int32(0)
        .Int32(0)
        .Int32(1)
        .Zeros(32)
        .Float(1)
        .Float(2)
        .Float(3)
        .Zeros(4)
        .Float(0.5f)
        .Float(0.5f);
    stream.Zeros(12);
    const auto first = Convert(stream.Str());
    const auto second = Convert(stream.Str());
    // Two runs failing alike would also compare equal, so success is required first.
    ASSERT_EQ(first.Error, "");
    // The header block depends on the OBJ path, so the bodies are compared instead of the whole
    // files.
    EXPECT_EQ(testing::Body(first), testing::Body(second));
    EXPECT_EQ(first.Mtl, second.Mtl);
    // Together with the equal bodies this shows that object numbering starts at 1 again in each
    // run.
    EXPECT_NE(first.Obj.find("# Object number 1\r\n"), std::string::npos);

    std::vector<testing::TConversionResult> results(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own element, and the vector is at full size before the first one
    // starts, so the references stay valid and no lock is needed.
    for (auto& result : results) threads.emplace_back([&] { result = Convert(stream.Str()); });
    // The results may be read only after the joins.
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        EXPECT_EQ(testing::Body(result), testing::Body(first));
        EXPECT_EQ(result.Mtl, first.Mtl);
    }
}

}  // namespace
}  // namespace vantris
