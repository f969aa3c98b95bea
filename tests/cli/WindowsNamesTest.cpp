// Windows only: the program expands `*` and `?` in its sources, as Windows programs do (cmd.exe
// leaves patterns to them), names that differ only in letter case name one file, and a device
// name is no file to replace. Symbolic links are left alone on Windows: a dangling one is no case.
#include <gtest/gtest.h>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// The cases cover both wildcards and both kinds of slash. A pattern without a match gives status
// 1, yet the file named by the other pattern is still converted; `-o` with a pattern that names
// two files gives status 2 and writes nothing.
TEST(WindowsNamesTest, PatternsInSourcesAreExpandedAndOneWithoutMatchIsSaidSo) {
    TScratchDirectory directory;
    fs::create_directories(directory / "levels");
    fs::create_directories(directory / "out");
    WriteWorld(directory / "levels" / "a.bsp", {}, 1);
    WriteWorld(directory / "levels" / "b.bsp", {}, 2);
    WriteWholeFile(directory / "levels" / "notes.txt", "not a level");
    // `Args[1]` labels the failures below, so `-q` has to stay first and the pattern second.
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
        std::vector<std::string> Written;
    } cases[] = {
        {{"-q", "levels\\*.bsp", "-d", "out"}, 0, "", {"a.obj", "a.obj.mtl", "b.obj", "b.obj.mtl"}},
        {{"-q", "levels/?.bsp", "-d", "out"}, 0, "", {"a.obj", "a.obj.mtl", "b.obj", "b.obj.mtl"}},
        {{"-q", "levels\\a*.bsp", "levels\\none*.bsp", "-d", "out"},
         1,
         "vantris-cli: levels\\none*.bsp: no file matches\n",
         {"a.obj", "a.obj.mtl"}},
        {{"-q", "levels\\*.bsp", "-o", "out\\one"},
         2,
         "vantris-cli: -o takes one source, but the patterns name 2 files\n",
         {}},
    };
    for (const auto& c : cases) {
        // The folder is emptied before each run, so that files of an earlier case can't pass for
        // output of this one.
        fs::remove_all(directory / "out");
        fs::create_directories(directory / "out");
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, c.Status) << c.Args[1] << ": " << result.Err;
        EXPECT_EQ(result.Err, c.Err) << c.Args[1];
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(directory / "out"))
            written.push_back(entry.path().filename().string());
        // A directory iterator promises no order, while `Written` is listed alphabetically.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.Written) << c.Args[1];
    }
    // The engine gets the name the pattern expands to, with its folder and backslash, so the files
    // must be the same as if that name had been typed.
    const TOutputs expected = EngineOutputs("levels\\a.bsp", "a", StructuredOptions(), directory.Path());
    // The last case left `out` empty, so the files to compare are written anew.
    RunCli({"-q", "levels\\*.bsp", "-d", "out"}, directory.Path());
    EXPECT_TRUE(FilesOf(directory / "out" / "a.obj") == expected);
}

TEST(WindowsNamesTest, NamesDifferingInLetterCaseAreOneTarget) {
    // In the second case the sources are different files in different folders, but their targets,
    // Park.obj and PARK.obj, meet in `out`.
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Refusal;
    } cases[] = {
        {"one source by two names",
         {"Park.bsp", "park.bsp", "-d", "out"},
         "Park.bsp and park.bsp would both write out\\Park.obj (as out\\park.obj)"},
        {"two sources, targets still to be created",
         {"x\\Park.bsp", "y\\PARK.bsp", "-d", "out"},
         "x\\Park.bsp and y\\PARK.bsp would both write out\\Park.obj (as out\\PARK.obj)"},
    };
    for (const auto& c : cases) {
        // A new directory for each case means that no target exists yet, so the clash has to be
        // found from the names alone.
        TScratchDirectory directory;
        for (const char* folder : {"x", "y", "out"}) fs::create_directories(directory / folder);
        // No park.bsp is written: the first case reaches Park.bsp by that name too.
        for (const char* source : {"Park.bsp", "x/Park.bsp", "y/PARK.bsp"})
            WriteWorld(directory / source, {});
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2) << c.Name;
        EXPECT_EQ(result.Err, "vantris-cli: " + c.Refusal + "; nothing converted\n") << c.Name;
        // The refusal comes before the first write, so not even the first source is converted.
        EXPECT_TRUE(fs::is_empty(directory / "out")) << c.Name;
    }
}

// The program adds `.obj` to the name given, and NUL.obj still counts as the device. The status is
// 1, a failed target, and not the 2 of a refused command line.
TEST(WindowsNamesTest, ADeviceTargetIsNeverReplacedByAFile) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    const TProgramResult result = RunCli({"-q", "a.bsp", "-o", "NUL"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err,
              "vantris-cli: NUL.obj (target of a.bsp): File access denied (the target is a device, which is "
              "never replaced by a file)\n");
}

}  // namespace
}  // namespace vantris::testing
