/*
 * Runs the built program on real command lines and judges it by its exit status, its two output
 * streams and the files it leaves. Each test has a scratch directory of its own, which is also the
 * program's working directory, so relative names mean the same place on the command line and in
 * the checks. Refused command lines must end with 2 and convert nothing; accepted ones must end
 * with 0.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "ProgramIdentity.h"

namespace vantris::testing {
namespace {

// Some rows name b.bsp or a.txd, which are never made: the refusal has to come from the arguments,
// before a missing file is reported.
TEST(CommandLineTest, BadUsageExitsWithTwoNamingTheProblem) {
    TScratchDirectory directory;
    // A world that converts, so a command line accepted by mistake that names no other target
    // would leave the a.obj looked for at the end.
    WriteWorld(directory / "a.bsp", {});
    const struct {
        std::vector<std::string> Args;
        // The text between the program's name and the closing hint about --help. In the row
        // without arguments it only labels a failed check, since that one is answered with the
        // usage.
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
        {{"a.bsp", "--textur", "a.txd"}, "unknown option --textur; did you mean --textures?"},
        {{"a.bsp", "--nromals"}, "unknown option --nromals; did you mean --normals?"},
        {{"a.bsp", "-keep-partial"}, "unknown option -keep-partial; did you mean --keep-partial?"},
        {{"a.bsp", "--no-texture"}, "unknown option --no-texture; did you mean --no-textures?"},
        {{"a.bsp", "-o", "a.fbx"},
         "-o a.fbx: vantris-cli writes OBJ (.obj) and glTF (.glb, .gltf), not .fbx; name the target so, or "
         "give it without an extension"},
        {{"a.bsp", "-oa.DAE"},
         "-o a.DAE: vantris-cli writes OBJ (.obj) and glTF (.glb, .gltf), not .dae; name the target so, or "
         "give it without an extension"},
        {{"a.bsp", "--textures", "a.txd", "--no-textures"},
         "--no-textures can not be used together with --textures"},
        {{"a.bsp", "--check", "--keep-partial"}, "--keep-partial applies to conversions only"},
    };
    for (const auto& c : cases) {
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2) << c.Message;
        EXPECT_EQ(result.Out, "") << c.Message;
        // One line, and where to look: no usage block to scroll past.
        const std::string line =
            c.Args.empty() ? std::string("usage: vantris-cli SOURCE...")
                           : "vantris-cli: " + c.Message + " (vantris-cli --help tells every option)\n";
        // Without arguments just the start of the usage is fixed, so the rest may change;
        // otherwise standard error must match to the last byte, and a second message fails the
        // row.
        EXPECT_TRUE(c.Args.empty() ? result.Err.starts_with(line) : result.Err == line) << result.Err;
    }
    // Nothing was converted by any refused command line.
    EXPECT_FALSE(std::filesystem::exists(directory / "a.obj"));
}

// A short option's value may follow it without a blank: -dout is -d out, -j2 is -j 2 and -oout/b
// is -o out/b. The second run uses another base name, since a.obj from the first is still in out.
TEST(CommandLineTest, ValuesAttachToShortOptionsAsToDashJ) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    std::filesystem::create_directory(directory / "out");
    const TProgramResult inDir = RunCli({"-q", "-dout", "-j2", "a.bsp"}, directory.Path());
    EXPECT_EQ(inDir.Status, 0) << inDir.Err;
    EXPECT_TRUE(std::filesystem::exists(directory / "out" / "a.obj"));
    const TProgramResult named = RunCli({"-q", "-oout/b", "a.bsp"}, directory.Path());
    EXPECT_EQ(named.Status, 0) << named.Err;
    EXPECT_TRUE(std::filesystem::exists(directory / "out" / "b.obj"));
}

TEST(CommandLineTest, HelpFitsEightyColumns) {
    TScratchDirectory directory;
    const TProgramResult result = RunCli({"--help"}, directory.Path());
    // `at` is the start of a line and `end` its line feed, so end - at leaves out the line end: 80
    // passes, 81 fails. The width is in bytes, not characters.
    std::size_t at = 0;
    for (std::size_t end; (end = result.Out.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 80u) << result.Out.substr(at, end - at);
}

TEST(CommandLineTest, HelpDocumentsEveryOptionWithAnExample) {
    TScratchDirectory directory;
    const TProgramResult result = RunCli({"--help"}, directory.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    const std::string& help = result.Out;
    EXPECT_TRUE(help.starts_with("usage: vantris-cli SOURCE..."));
    // Kept by hand: an option added to the program is checked for its description and example once
    // it is listed here.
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
                                   "--format",
                                   "--embed-textures",
                                   "--textures",
                                   "--no-textures",
                                   "--unlit",
                                   "--scale",
                                   "-q"};
    for (const std::string option : options) {
        // Described on a line of its own, and used in an example line below it.
        EXPECT_TRUE(Contains(help, "\n  " + option + " ") || Contains(help, "\n  " + option + ",") ||
                    Contains(help, "\n  " + option + "\n"))
            << option;
        bool example = false;
        std::size_t at = 0;
        while ((at = help.find("vantris-cli ", at)) != std::string::npos) {
            const std::string line = help.substr(at, help.find('\n', at) - at);
            // Blanks on both sides make this a whole-word match: -o is not found in -oout. The
            // blank added to the line lets an option at its very end match too.
            if (Contains(line + " ", " " + option + " ")) example = true;
            // Moves past the line just read, which holds at least the 12 characters searched for,
            // so the search always advances.
            at += line.size();
        }
        EXPECT_TRUE(example) << "no example uses " << option;
    }
    for (const char* value : {"auto", "plain", "normals", "extra-uv", "both"})
        EXPECT_TRUE(Contains(help, value)) << value;
}

// missing.bsp does not exist, and converting it would end with 1; status 0 shows that --version is
// answered in spite of it.
TEST(CommandLineTest, VersionAndHelpWinOverEverythingElse) {
    TScratchDirectory directory;
    const TProgramResult version = RunCli({"--version", "missing.bsp"}, directory.Path());
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string("vantris-cli ") + ProgramVersion + "\n");
    const TProgramResult help = RunCli({"-h"}, directory.Path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("usage: "));
}

// Without the -- this name would be read as -o with the attached value dd.bsp, leaving no SOURCE.
// The target keeps the dash, as it is derived from the source's name.
TEST(CommandLineTest, DoubleDashMakesTheRestSources) {
    TScratchDirectory directory;
    WriteWorld(directory / "-odd.bsp", {});
    const TProgramResult result = RunCli({"-q", "--", "-odd.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(std::filesystem::exists(directory / "-odd.obj"));
}

}  // namespace
}  // namespace vantris::testing
