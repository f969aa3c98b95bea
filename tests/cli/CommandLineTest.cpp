/*
 * Runs the vantris-cli program through RunCli with hand-written arguments and checks its exit
 * status, output and error text. Refused command lines must end with status 2 and give the
 * problem, then the usage, as error text; help and version requests must end with status 0 and
 * answer as normal output. Every test has its own scratch directory, which is also the program's
 * working directory, so relative names in the arguments resolve there.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "ProgramIdentity.h"

namespace vantris::testing {
namespace {

TEST(CommandLineTest, BadUsageExitsWithTwoNamingTheProblem) {
    TScratchDirectory directory;
    // The world gives a wrongly accepted command line something to convert. Without it the closing
    // check for a.obj would pass even if a bad argument were let through.
    WriteWorld(directory / "a.bsp", {});
    // Message is the bare problem text; the loop adds the program name before it and the usage
    // line after it. The -j cases include the values just outside the range of 1 to 1024: 0 and
    // 1025.
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{}, "no SOURCE given"},
        {{"--split"}, "no SOURCE given"},
        {{"a.bsp", "b.bsp", "-o", "x"}, "-o names the target of a single SOURCE; use -d DIR for several"},
        {{"a.bsp", "-o", "x", "-d", "."}, "-o can not be used together with -d"},
        {{"a.bsp", "--layout", "auto", "--normals"}, "--layout can not be used together with --normals"},
        {{"a.bsp", "--extra-uv", "--layout=plain"}, "--layout can not be used together with --extra-uv"},
        {{"a.bsp", "--classic", "--layout", "auto"}, "--layout auto can not be used together with --classic"},
        {{"a.bsp", "--layout", "wide"}, "--layout takes auto, plain, normals, extra-uv or both, not 'wide'"},
        {{"a.bsp", "--layout", "plain", "--layout", "both"}, "--layout given twice"},
        {{"a.bsp", "--layout"}, "--layout needs auto, plain, normals, extra-uv or both"},
        {{"a.bsp", "-j", "0"}, "-j needs a number of files from 1 to 1024"},
        {{"a.bsp", "-jx"}, "-j needs a number of files from 1 to 1024"},
        {{"a.bsp", "-j", "1025"}, "-j needs a number of files from 1 to 1024"},
        {{"a.bsp", "-j"}, "-j needs a number of files from 1 to 1024"},
        {{"--check", "a.bsp", "-o", "x"}, "--check writes nothing and can not be used together with -o"},
        {{"--check", "a.bsp", "-d", "out"}, "--check writes nothing and can not be used together with -d"},
        {{"a.bsp", "-o", "x", "-o", "y"}, "-o given twice"},
        {{"a.bsp", "-o"}, "-o needs a target path"},
        {{"a.bsp", "-d", ""}, "-d needs a directory"},
        {{"a.bsp", "--ext"}, "--ext needs a text (use --ext \"\" for none)"},
        {{"a.bsp", "--split=yes"}, "--split takes no value"},
        {{"a.bsp", "--colour"}, "unknown option --colour"},
        {{"a.bsp", "--check", "--keep-partial"}, "--keep-partial applies to conversions only"},
    };
    for (const auto& c : cases) {
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2) << c.Message;
        EXPECT_EQ(result.Out, "") << c.Message;
        // Matching from the first character means that nothing may be printed before this problem,
        // and the line end after it that no words may be added to it.
        EXPECT_TRUE(result.Err.starts_with("vantris-cli: " + c.Message + "\nusage: vantris-cli SOURCE..."))
            << result.Err;
    }
    // Nothing was converted by any refused command line.
    EXPECT_FALSE(std::filesystem::exists(directory / "a.obj"));
}

TEST(CommandLineTest, HelpDocumentsEveryOptionWithAnExample) {
    TScratchDirectory directory;
    const TProgramResult result = RunCli({"--help"}, directory.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    const std::string& help = result.Out;
    EXPECT_TRUE(help.starts_with("usage: vantris-cli SOURCE..."));
    const char* const options[] = {"-o",
                                   "-d",
                                   "-j",
                                   "--layout",
                                   "--normals",
                                   "--extra-uv",
                                   "--split",
                                   "--no-smoothing",
                                   "--ext",
                                   "--classic",
                                   "--vertex-colors",
                                   "--check",
                                   "--keep-partial",
                                   "-q"};
    for (const std::string option : options) {
        // Described on a line of its own, and used in an example line below it.
        EXPECT_TRUE(Contains(help, "\n  " + option + " ") || Contains(help, "\n  " + option + ",")) << option;
        bool example = false;
        std::size_t at = 0;
        // Takes the text from each "vantris-cli " to the end of its line. The search resumes at
        // that line end, so it always moves forward. On a last line without a line end, find gives
        // npos and substr stops at the end of the help.
        while ((at = help.find("vantris-cli ", at)) != std::string::npos) {
            const std::string line = help.substr(at, help.find('\n', at) - at);
            // An option counts only as a whole word: " --ext " is not found in " --extra-uv ". The
            // space added to the line lets its last word match too.
            if (Contains(line + " ", " " + option + " ")) example = true;
            at += line.size();
        }
        EXPECT_TRUE(example) << "no example uses " << option;
    }
    for (const char* value : {"auto", "plain", "normals", "extra-uv", "both"})
        EXPECT_TRUE(Contains(help, value)) << value;
}

TEST(CommandLineTest, VersionAndHelpWinOverEverythingElse) {
    TScratchDirectory directory;
    // No missing.bsp is ever written here, so status 0 shows that the source is not converted.
    const TProgramResult version = RunCli({"--version", "missing.bsp"}, directory.Path());
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string("vantris-cli ") + ProgramVersion + "\n");
    const TProgramResult help = RunCli({"-h"}, directory.Path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("usage: "));
}

TEST(CommandLineTest, DoubleDashMakesTheRestSources) {
    TScratchDirectory directory;
    WriteWorld(directory / "-odd.bsp", {});
    // Without the separator, a name beginning with -o would look like that option.
    const TProgramResult result = RunCli({"-q", "--", "-odd.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(std::filesystem::exists(directory / "-odd.obj"));
}

}  // namespace
}  // namespace vantris::testing
