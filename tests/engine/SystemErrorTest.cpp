// The run's messages and error numbers for the file system's refusals: the system's own numbers
// (Windows error codes there, errno values on POSIX) with the messages those numbers give.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "ConversionFixture.h"

namespace vantris {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TScratchDirectory;
using testing::WriteWholeFile;

#ifdef _WIN32
constexpr int NotFound = 2;
// Windows tells a missing folder from a missing file by number. POSIX gives ENOENT for both, so
// there the two refusals differ in message and Kind alone.
constexpr int NoFolder = 3;
constexpr int Denied = 5;
constexpr int FolderWritten = 5;
#else
constexpr int NotFound = ENOENT;
constexpr int NoFolder = ENOENT;
constexpr int Denied = EACCES;
// Opening a folder for writing gives EISDIR on POSIX, so the number differs from Denied there
// while the expected message and kind stay the same.
constexpr int FolderWritten = EISDIR;
#endif

struct TRefusal {
    // Becomes the last part of the test's name, so it must be unique in the suite and keep to
    // characters gtest accepts there.
    const char* Name;
    std::string Source;  // relative to the directory
    // Given without its extension: "taken" is refused because of the folder taken.obj, so the run
    // adds .obj to this name.
    std::string Target;
    std::string Message;
    int Number;
    TRunErrorKind Kind;
};

class SystemErrorTest : public ::testing::TestWithParam<TRefusal> {};

TEST_P(SystemErrorTest, RunFailsWithTheSystemsNumberAndItsMessage) {
    TScratchDirectory directory;
    // The rows that read this file expect a refusal of the target, so 40 zero bytes must not raise
    // an error of their own first.
    WriteWholeFile(directory / "level.bsp", std::string(40, '\0'));
    fs::create_directories(directory / "folder");
    fs::create_directories(directory / "taken.obj");
    const TRefusal& refusal = GetParam();
    try {
        ConvertFile((directory / refusal.Source).string(), (directory / refusal.Target).string(), {});
        FAIL() << "the run went through";
    } catch (const TRunError& error) {
        // Compares text, not pointers, because Message is a std::string.
        EXPECT_EQ(error.what(), refusal.Message);
        EXPECT_EQ(error.ErrorNumber(), refusal.Number);
        EXPECT_EQ(error.Kind(), refusal.Kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SystemErrorTest,
    ::testing::Values(TRefusal{"MissingSource", "missing.bsp", "out", "File not found", NotFound,
                               TRunErrorKind::FileNotFound},
                      TRefusal{"SourceInMissingFolder", "nowhere/level.bsp", "out", "Invalid filename",
                               NoFolder, TRunErrorKind::InvalidFilename},
                      TRefusal{"FolderAsSource", "folder", "out", "File access denied", Denied,
                               TRunErrorKind::AccessDenied},
                      TRefusal{"TargetInMissingFolder", "level.bsp", "nowhere/out", "Invalid filename",
                               NoFolder, TRunErrorKind::InvalidFilename},
                      TRefusal{"FolderAsModel", "level.bsp", "taken", "File access denied", FolderWritten,
                               TRunErrorKind::AccessDenied}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(SystemErrorTest, ReadOnlyTargetIsRefusedAndKept) {
#ifndef _WIN32
    GTEST_SKIP() << "file modes refuse nothing to root; the fault tests refuse through a read-only mount";
#endif
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", std::string(40, '\0'));
    WriteWholeFile(directory / "out.obj", "kept");
    fs::permissions(directory / "out.obj",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Probes whether the attribute is enforced. Append mode matters: "wb" would empty the file if
    // the open went through.
    if (std::FILE* file = std::fopen((directory / "out.obj").string().c_str(), "ab")) {
        std::fclose(file);
        fs::permissions(directory / "out.obj", fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "the read-only attribute refuses nothing here (Wine run by root); tools/test-windows "
                        "refuses through an immutable file";
    }
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "out").string(), {});
        // Not FAIL(), which would return at once and skip giving write permission back at the end.
        ADD_FAILURE() << "a read-only model was written";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
        EXPECT_EQ(error.ErrorNumber(), Denied);
    }
    EXPECT_EQ(ReadWholeFile(directory / "out.obj"), "kept");
    // The refusal of the model must leave no material file beside it.
    EXPECT_FALSE(fs::exists(directory / "out.obj.mtl"));
    // Windows does not delete a read-only file by its ordinary call, so the file is made writable
    // again before the test ends.
    fs::permissions(directory / "out.obj", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace vantris
