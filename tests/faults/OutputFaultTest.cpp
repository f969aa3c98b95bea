// Targets that cannot be written: a full disk, read-only files and directories, missing
// directories. Each case gives its message, and the directory afterwards holds exactly what it held
// before, with only the changes the case names: every line written before a failure is on disk,
// and nothing that could not be written was created or emptied.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "FaultSupport.h"
#include "output/OutputFile.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

using TSnapshot = std::map<std::string, std::string>;

// Makes `path` read-only for this process and its children only: a private mount namespace with
// a read-only bind mount over it. Returns why not, when the system does not allow it.
std::string MountReadOnly(const fs::path& path) {
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no private mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts cannot be made private: ") + std::strerror(errno);
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return std::string("no read-only bind mount: ") + std::strerror(errno);
    return {};
}

constexpr const char* SkipMark = "skip: ";

struct TTargetFault {
    const char* Name;
    // Prepares the directory beside the source and old outputs; returns a reason to skip.
    std::function<std::string(const TScratchDirectory&)> Arrange;
    // Runs in the child before the conversion (mounts); returns a reason to skip.
    std::function<std::string(const TScratchDirectory&)> InChild;
    std::string Target;  // relative to the directory
    std::string Message;
    TSnapshot Changes;  // entries whose content the run changes, with what they must hold
};

void PrintTo(const TTargetFault& fault, std::ostream* out) { *out << fault.Name; }

const std::string OldObj = "old OBJ text\r\n";
const std::string OldMtl = "old MTL text\r\n";

std::string Immutable(const fs::path& path) {
    return SetImmutable(path, true) ? std::string() : "the file system here keeps no immutable attribute";
}

class TargetFaultTest : public ::testing::TestWithParam<TTargetFault> {};

TEST_P(TargetFaultTest, GivesItsMessageAndChangesOnlyWhatItMay) {
    const TTargetFault& fault = GetParam();
    TScratchDirectory directory;
    const TImmutableReset reset(directory.Path());
    WriteWholeFile(directory / "level.bsp", SmallWorld());
    fs::create_directory(directory / "sub");
    WriteWholeFile(directory / "out.obj", OldObj);
    WriteWholeFile(directory / "out.obj.mtl", OldMtl);
    WriteWholeFile(directory / "sub" / "out.obj", OldObj);
    if (fault.Arrange)
        if (const std::string reason = fault.Arrange(directory); !reason.empty()) GTEST_SKIP() << reason;

    TSnapshot expected = Snapshot(directory.Path());
    for (const auto& [name, bytes] : fault.Changes) {
        if (bytes == "<absent>")
            expected.erase(name);
        else
            expected[name] = bytes;
    }
    const TChildResult child = RunInChild([&]() -> std::string {
        if (fault.InChild)
            if (const std::string reason = fault.InChild(directory); !reason.empty())
                return SkipMark + reason;
        return RunMessage((directory / "level.bsp").string(), (directory / fault.Target).string());
    });
    ASSERT_TRUE(child.Exited) << "signal " << child.Signal;
    if (child.Output.starts_with(SkipMark)) GTEST_SKIP() << child.Output.substr(std::strlen(SkipMark));
    EXPECT_EQ(child.Output, fault.Message);
    EXPECT_EQ(Snapshot(directory.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetFaultTest,
    ::testing::Values(
        // Creating the OBJ file fails: nothing is created or emptied.
        TTargetFault{"ImmutableObjFile",
                     [](const auto& d) { return Immutable(d / "out.obj"); },
                     {},
                     "out",
                     "File access denied",
                     {}},
        TTargetFault{"ObjFileOnReadOnlyMount",
                     {},
                     [](const auto& d) { return MountReadOnly(d / "out.obj"); },
                     "out",
                     "File access denied",
                     {}},
        // Creating the MTL file fails: the OBJ file has been emptied already, and stays so.
        TTargetFault{"ImmutableMtlFile",
                     [](const auto& d) { return Immutable(d / "out.obj.mtl"); },
                     {},
                     "out",
                     "File access denied",
                     {{"out.obj", ""}}},
        TTargetFault{"MtlFileOnReadOnlyMount",
                     {},
                     [](const auto& d) { return MountReadOnly(d / "out.obj.mtl"); },
                     "out.obj",
                     "File access denied",
                     {{"out.obj", ""}}},
        // A directory that may not be written: no file appears in it, none there is emptied.
        TTargetFault{"ImmutableDirectory",
                     [](const auto& d) { return Immutable(d / "sub"); },
                     {},
                     "sub/new",
                     "File access denied",
                     {}},
        TTargetFault{"DirectoryOnReadOnlyMount",
                     {},
                     [](const auto& d) { return MountReadOnly(d / "sub"); },
                     "sub/out",
                     "File access denied",
                     {}},
        TTargetFault{"ObjNameIsADirectory",
                     [](const auto& d) {
                         fs::create_directory(d / "dir.obj");
                         return std::string();
                     },
                     {},
                     "dir",
                     "File access denied",
                     {}},
        TTargetFault{"MissingDirectory", {}, {}, "missing/out", "Invalid filename", {}},
        TTargetFault{"MissingDirectories", {}, {}, "missing/deeper/out", "Invalid filename", {}},
        TTargetFault{"DirectoryThatIsAFile", {}, {}, "level.bsp/out", "Invalid filename", {}}),
    [](const ::testing::TestParamInfo<TTargetFault>& fault) { return std::string(fault.param.Name); });

// A full disk while writing: the file on /dev/full fails with ENOSPC, the other file keeps every
// line written before the failure, as a whole run would have written it.
struct TFullDisk {
    const char* Name;
    bool ObjOnFullDisk;
    TWorldShape World;
    bool FailsMidWalk;  // a full write buffer meets the full disk before the walk is over
};

void PrintTo(const TFullDisk& disk, std::ostream* out) { *out << disk.Name; }

class FullDiskTest : public ::testing::TestWithParam<TFullDisk> {};

TEST_P(FullDiskTest, GivesIoError28AndKeepsTheOtherFileWhole) {
    if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const TFullDisk& disk = GetParam();
    TScratchDirectory directory;
    const std::string world = SmallWorld(disk.World);
    WriteWholeFile(directory / "level.bsp", world);
    int wholeChunks = 0;
    TConversionHooks counting;
    counting.ProcessPendingEvents = [&] { ++wholeChunks; };
    ASSERT_EQ(RunMessage((directory / "level.bsp").string(), (directory / "out").string(), {}, counting), "");
    const std::string wholeObj = ReadWholeFile(directory / "out.obj");
    const std::string wholeMtl = ReadWholeFile(directory / "out.obj.mtl");
    fs::remove(directory / "out.obj");
    fs::remove(directory / "out.obj.mtl");

    fs::create_symlink("/dev/full", directory / (disk.ObjOnFullDisk ? "out.obj" : "out.obj.mtl"));
    TConversionHooks hooks;
    bool started = false;
    int chunks = 0;
    hooks.RunStarted = [&] { started = true; };
    hooks.ProcessPendingEvents = [&] { ++chunks; };
    EXPECT_EQ(RunMessage((directory / "level.bsp").string(), (directory / "out").string(), {}, hooks),
              "I/O error 28");
    EXPECT_TRUE(started) << "the failure comes while writing, after both files were created";
    EXPECT_EQ(chunks < wholeChunks, disk.FailsMidWalk) << chunks << " of " << wholeChunks << " chunks";
    // The materials come before every sector, so all MTL entries precede the failure.
    if (disk.ObjOnFullDisk)
        EXPECT_EQ(ReadWholeFile(directory / "out.obj.mtl"), wholeMtl);
    else
        EXPECT_EQ(ReadWholeFile(directory / "out.obj"), wholeObj);
    EXPECT_TRUE(fs::is_symlink(directory / (disk.ObjOnFullDisk ? "out.obj" : "out.obj.mtl")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), world);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullDiskTest,
    ::testing::Values(TFullDisk{"ObjWhenClosing", true, {}, false},
                      TFullDisk{"MtlWhenClosing", false, {}, false},
                      TFullDisk{"ObjMidWalk", true, {.Sectors = 16, .Cells = 40}, true},
                      TFullDisk{"MtlAfterABigObj", false, {.Sectors = 16, .Cells = 40}, false}),
    [](const ::testing::TestParamInfo<TFullDisk>& disk) { return std::string(disk.param.Name); });

// A file that may grow only so far: the writes stop part way into a block, some written behind the
// text and the last one at the close. The file keeps every byte up to the limit, in order, and the
// run ends with the limit's error (EFBIG).
struct TSizeLimit {
    const char* Name;
    std::function<std::size_t(std::size_t objLength)> Limit;
};

void PrintTo(const TSizeLimit& limit, std::ostream* out) { *out << limit.Name; }

class FileSizeLimitTest : public ::testing::TestWithParam<TSizeLimit> {};

TEST_P(FileSizeLimitTest, KeepsEveryByteBelowTheLimitAndGivesIoError27) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", SmallWorld({.Sectors = 80, .Cells = 40}));
    ASSERT_EQ(RunMessage((directory / "level.bsp").string(), (directory / "out").string()), "");
    const std::string wholeObj = ReadWholeFile(directory / "out.obj");
    const std::string wholeMtl = ReadWholeFile(directory / "out.obj.mtl");
    ASSERT_GT(wholeObj.size(), 5 * TOutputFile::BlockSize);
    const std::size_t limit = GetParam().Limit(wholeObj.size());
    ASSERT_GT(wholeObj.size(), limit);

    const TChildResult child = RunInChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return SkipMark + std::string("no file size limit here");
        return RunMessage((directory / "level.bsp").string(), (directory / "out").string());
    });
    ASSERT_TRUE(child.Exited) << "signal " << child.Signal;
    if (child.Output.starts_with(SkipMark)) GTEST_SKIP() << child.Output.substr(std::strlen(SkipMark));
    EXPECT_EQ(child.Output, "I/O error 27");
    const std::string obj = ReadWholeFile(directory / "out.obj");
    EXPECT_EQ(obj.size(), limit);
    EXPECT_TRUE(obj == wholeObj.substr(0, limit)) << "the OBJ file is not the beginning of the whole";
    EXPECT_EQ(ReadWholeFile(directory / "out.obj.mtl"), wholeMtl.substr(0, limit));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimitTest,
    ::testing::Values(TSizeLimit{"InsideTheFirstBlock", [](std::size_t) { return std::size_t{1000}; }},
                      TSizeLimit{"AtABlockEdge", [](std::size_t) { return 2 * TOutputFile::BlockSize; }},
                      TSizeLimit{"InsideALaterBlock",
                                 [](std::size_t) { return 4 * TOutputFile::BlockSize + 12345; }},
                      TSizeLimit{"InsideTheLastBlock", [](std::size_t whole) { return whole - 100; }}),
    [](const ::testing::TestParamInfo<TSizeLimit>& limit) { return std::string(limit.param.Name); });

// A block that fails while written behind the text is raised at the very next hand-over, not
// left for the close; written in place, at its own. Either way the run stops there, and the file
// keeps every byte the system took.
struct TWriteMode {
    const char* Name;
    bool WriteBehind;
    const char* Expected;
};

class WriteBehindFailureTest : public ::testing::TestWithParam<TWriteMode> {};

TEST_P(WriteBehindFailureTest, ComesUpAtTheNextHandOverWithItsMessage) {
    TScratchDirectory directory;
    const std::string path = (directory / "out.obj").string();
    constexpr std::size_t Block = TOutputFile::BlockSize;
    constexpr std::size_t Limit = 3 * Block + Block / 2;  // inside the fourth block
    static_assert(TOutputFile::BlocksWrittenInPlace == 2);
    std::string piece(4096, '\0');
    const auto pieceNumber = [&](std::size_t number) {
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>('a' + (number + i) % 26);
    };
    const TChildResult child = RunInChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{Limit, Limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return SkipMark + std::string("no file size limit here");
        TOutputFile file;
        file.WriteBehind(GetParam().WriteBehind);
        file.Create(path, {});
        std::size_t appended = 0;
        try {
            for (std::size_t number = 0; appended < 8 * Block; ++number, appended += piece.size()) {
                pieceNumber(number);
                file.Append(piece);
            }
            file.Close();
            return "not raised before the close";
        } catch (const TRunError& error) {
            if (error.Path() != path) return "the error names " + error.Path();
            return "raised after " + std::to_string(appended / Block) + " blocks: " + error.what();
        }
    });
    ASSERT_TRUE(child.Exited) << "signal " << child.Signal;
    if (child.Output.starts_with(SkipMark)) GTEST_SKIP() << child.Output.substr(std::strlen(SkipMark));
    EXPECT_EQ(child.Output, GetParam().Expected);
    std::string expected;
    for (std::size_t number = 0; expected.size() < Limit; ++number) {
        pieceNumber(number);
        expected += piece;
    }
    expected.resize(Limit);
    EXPECT_TRUE(ReadWholeFile(path) == expected) << "the file is not the beginning of the text";
}

// Blocks 1 and 2 are written in place, 3 and 4 behind: the 4th fails, the 5th hand-over says so.
// Without writing behind, the 4th says so itself.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteBehindFailureTest,
    ::testing::Values(TWriteMode{"Behind", true, "raised after 5 blocks: I/O error 27"},
                      TWriteMode{"InPlace", false, "raised after 4 blocks: I/O error 27"}),
    [](const ::testing::TestParamInfo<TWriteMode>& mode) { return std::string(mode.param.Name); });

}  // namespace
}  // namespace vantris::faults
