#include <gtest/gtest.h>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

TEST(ProgressTest, NothingButResultsWhenStandardErrorIsNoTerminal) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {}, 1, 6);
    WriteWorld(directory / "b.bsp", {}, 2, 6);
    const TProgramResult result = RunCli({"a.bsp", "b.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_FALSE(Contains(result.Out, "\r"));
    EXPECT_FALSE(Contains(result.Out, "MB/s"));
}

#ifdef _WIN32
#define SKIP_WITHOUT_TERMINAL() GTEST_SKIP() << "no pseudo-terminal to give the program on Windows"
#else
#define SKIP_WITHOUT_TERMINAL() (void)0
#endif

TEST(ProgressTest, TerminalShowsTheBarAndClearsItBeforeEachLine) {
    SKIP_WITHOUT_TERMINAL();
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {}, 1, 6);
    WriteWorld(directory / "b.bsp", {true, false}, 2, 6);
    WriteWorld(directory / "c.bsp", {}, 3, 6);
    const TProgramResult result = RunCli({"-j", "1", "--layout", "plain", "a.bsp", "b.bsp", "c.bsp"},
                                         directory.Path(), TStandardError::Terminal);
    // b.bsp, read without its normals, goes out of step and fails.
    EXPECT_EQ(result.Status, 1);
    const std::string& terminal = result.Err;
    // The first frame is drawn before any file is done.
    EXPECT_TRUE(terminal.starts_with("\r[........................]   0%     0.0 MB/s  0/3 files\x1b[K"))
        << terminal;
    // The warning and the error for b.bsp stand on lines of their own: a bar before them was
    // erased first.
    for (const std::string line :
         {"vantris-cli: warning: b.bsp: sector 1 at byte ", "vantris-cli: b.bsp: "}) {
        const std::size_t at = terminal.find(line);
        ASSERT_NE(at, std::string::npos) << terminal;
        const std::string before = terminal.substr(0, at);
        EXPECT_TRUE(before.ends_with("\r\x1b[K") || before.ends_with("\r\n")) << terminal;
    }
    // Whatever came last, no bar is left standing.
    const std::size_t lastFrame = terminal.rfind("files\x1b[K");
    EXPECT_NE(terminal.find("\r\x1b[K", lastFrame), std::string::npos) << terminal;
    EXPECT_TRUE(Contains(result.Out, "a.bsp: wrote a.obj and a.obj.mtl ("));
    EXPECT_TRUE(Contains(result.Out, "c.bsp: wrote c.obj and c.obj.mtl ("));
    EXPECT_TRUE(Contains(result.Out, "3 files: 2 converted, 1 failed ("));
}

TEST(ProgressTest, QuietTerminalShowsOnlyProblems) {
    SKIP_WITHOUT_TERMINAL();
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {}, 1, 6);
    const TProgramResult quiet = RunCli({"-q", "a.bsp"}, directory.Path(), TStandardError::Terminal);
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Err, "");
    EXPECT_EQ(quiet.Out, "");
    const TProgramResult failing =
        RunCli({"--quiet", "missing.bsp"}, directory.Path(), TStandardError::Terminal);
    EXPECT_EQ(failing.Status, 1);
    EXPECT_EQ(failing.Err,
              "vantris-cli: missing.bsp: File not found\r\n");  // the terminal turns LF into CR LF
}

}  // namespace
}  // namespace vantris::testing
