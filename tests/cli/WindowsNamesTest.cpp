// Windows only: the program expands `*` and `?` in its sources, as Windows programs do (cmd.exe
// leaves patterns to them), names that differ only in letter case name one file, and a device
// name is no file to replace. Symbolic links are left alone on Windows: a dangling one is no case.
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "TestDictionaries.h"
#include "DictionaryWriter.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// Each case runs the program inside the scratch directory and compares the exit status, the whole
// of the error output and the names left in out. A pattern without a match gives status 1, yet the
// other pattern's file is still converted. Two matches for the single target of -o give status 2
// and write nothing.
TEST(WindowsNamesTest, PatternsInSourcesAreExpandedAndOneWithoutMatchIsSaidSo) {
    TScratchDirectory directory;
    fs::create_directories(directory / "levels");
    fs::create_directories(directory / "out");
    WriteWorld(directory / "levels" / "a.bsp", {}, 1);
    WriteWorld(directory / "levels" / "b.bsp", {}, 2);
    // A file beside the levels that no pattern here may take: had *.bsp matched it, the run would
    // have had a third source.
    WriteWholeFile(directory / "levels" / "notes.txt", "not a level");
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
        // Files of the case before would otherwise count as written by this one, and the last case
        // expects an empty folder.
        fs::remove_all(directory / "out");
        fs::create_directories(directory / "out");
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, c.Status) << c.Args[1] << ": " << result.Err;
        EXPECT_EQ(result.Err, c.Err) << c.Args[1];
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(directory / "out"))
            written.push_back(entry.path().filename().string());
        // A directory is listed in no promised order, so the names are sorted to meet the table's
        // lists, which stand in sorted order already.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.Written) << c.Args[1];
    }
    // A file reached through a pattern must come out exactly as the engine converts the same file
    // when it is named outright.
    const TOutputs expected = EngineOutputs("levels\\a.bsp", "a", StructuredOptions(), directory.Path());
    RunCli({"-q", "levels\\*.bsp", "-d", "out"}, directory.Path());
    EXPECT_TRUE(FilesOf(directory / "out" / "a.obj") == expected);
}

// The first case names one file on disk twice; the second names two files whose targets differ
// only in case. Both are refused with status 2 before any conversion, so even the first source
// leaves nothing in out.
TEST(WindowsNamesTest, NamesDifferingInLetterCaseAreOneTarget) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        // The middle of the message only; the check puts the program's name before it and ";
        // nothing converted" after it.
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
        // All three sources exist in both cases, so the refusal comes from the clash of targets
        // and not from a missing file.
        TScratchDirectory directory;
        for (const char* folder : {"x", "y", "out"}) fs::create_directories(directory / folder);
        for (const char* source : {"Park.bsp", "x/Park.bsp", "y/PARK.bsp"})
            WriteWorld(directory / source, {});
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2) << c.Name;
        EXPECT_EQ(result.Err, "vantris-cli: " + c.Refusal + "; nothing converted\n") << c.Name;
        EXPECT_TRUE(fs::is_empty(directory / "out")) << c.Name;
    }
}

// The target gets its extension first, and NUL.obj still counts as the device NUL. Status 1 marks
// a source that failed, where the name clash above stops the whole run with 2.
TEST(WindowsNamesTest, ADeviceTargetIsNeverReplacedByAFile) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    const TProgramResult result = RunCli({"-q", "a.bsp", "-o", "NUL"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err,
              "vantris-cli: NUL.obj (target of a.bsp): File access denied (the target is a device, which is "
              "never replaced by a file)\n");
}

// A world using asphalt_00 and brick_00, and a dictionary d.txd of a, b, asphalt_00 and brick_00.
void WorldFixtureTextures(const TScratchDirectory& directory);

levelgen::TGeneratedTexture Texture(const std::string& name, std::uint64_t seed) {
    levelgen::TGeneratedTexture texture = levelgen::KnownTexture(levelgen::TRasterKind::C8888, 8, 8, seed);
    // The name is set after the picture is made, so it can hold what a test needs: UTF-8 bytes, a
    // trailing space or a device name.
    texture.Name = name;
    return texture;
}

void WorldFixtureTextures(const TScratchDirectory& directory) {
    levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
    // Two materials to go with asphalt_00 and brick_00; the dictionary's a and b belong to no
    // material of the world.
    options.Materials = 2;
    WriteWorldWith(directory / "w.bsp", options);
    WriteDictionary(directory / "d.txd",
                    {Texture("a", 1), Texture("b", 2), Texture("asphalt_00", 3), Texture("brick_00", 4)});
}

std::vector<std::string> Utf8Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Windows keeps names as UTF-16, and string() would go through the code page, which may
        // lack Greek letters. The UTF-8 bytes are the same on any machine, and are copied one by
        // one because u8string holds char8_t.
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Four textures make two images: the first spelling of each pair names the file and the second is
// left out with a message. That is no failure, so the status stays 0.
TEST(WindowsNamesTest, ImageNamesDifferingInAnyLetterCaseAreOneFile) {
    TScratchDirectory directory;
    fs::create_directories(directory / "out");
    // Été and été; Σίσυφος and σίσυφος.
    WriteDictionary(directory / "d.txd",
                    {Texture("\xC3\x89t\xC3\xA9", 1), Texture("\xC3\xA9t\xC3\xA9", 2),
                     Texture("\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82", 3),
                     Texture("\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82", 4)});
    const TProgramResult result = RunCli({"d.txd", "-d", "out"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(Contains(result.Out, "d.txd: wrote 2 images into out\\")) << result.Out;
    EXPECT_TRUE(
        Contains(result.Err,
                 "texture \"\xC3\xA9t\xC3\xA9\" is left out: out\\\xC3\x89t\xC3\xA9.png is written from "
                 "d.txd's \"\xC3\x89t\xC3\xA9\", given first"))
        << result.Err;
    // The names are in byte order, C3 before CE. The Greek pair is checked only here, by the one
    // file it leaves.
    EXPECT_EQ(Utf8Names(directory / "out"),
              (std::vector<std::string>{"\xC3\x89t\xC3\xA9.png",
                                        "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82.png"}));
}

TEST(WindowsNamesTest, TexturesNamedAfterDevicesAreWrittenAsFiles) {
    TScratchDirectory directory;
    fs::create_directories(directory / "out");
    // Plain device names, two with an extension, one with a trailing space, and two names that
    // need no change: CLOCK$ and wall.
    const std::vector<std::string> names = {"CON",    "NUL",      "AUX.txt", "COM1",   "COM9",
                                            "CONIN$", "LPT1.png", "PRN ",    "CLOCK$", "wall"};
    std::vector<levelgen::TGeneratedTexture> textures;
    for (std::size_t i = 0; i < names.size(); ++i) textures.push_back(Texture(names[i], 10 + i));
    WriteDictionary(directory / "d.txd", textures);
    const TProgramResult result = RunCli({"-q", "d.txd", "-d", "out"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    // The underscore goes before the first dot, not at the end: AUX.txt becomes AUX_.txt and then
    // AUX_.txt.png, since AUX.txt_ would still name the device. The space of "PRN " is kept before
    // it.
    const std::vector<std::string> expected = {"AUX_.txt.png", "CLOCK$.png", "COM1_.png",     "COM9_.png",
                                               "CONIN$_.png",  "CON_.png",   "LPT1_.png.png", "NUL_.png",
                                               "PRN _.png",    "wall.png"};
    EXPECT_EQ(Utf8Names(directory / "out"), expected);
    for (const std::string& name : expected)
        EXPECT_TRUE(fs::is_regular_file(directory / "out" / name)) << name;
}

// One target that cannot be replaced holds back all the others. In the first case a stands before
// b in the dictionary, so a.png must keep its earlier content though only b.png is read-only.
TEST(WindowsNamesTest, AReadOnlyImageOrModelLeavesEveryEarlierImage) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        const char* ReadOnly;
        std::string Message;
    } cases[] = {
        {"a dictionary's image",
         {"d.txd", "-d", "out"},
         "b.png",
         "out\\b.png (target of d.txd): File access denied (the target is read-only)\n"},
        {"the model beside the images",
         {"w.bsp", "--textures", "d.txd", "-d", "out"},
         "w.obj",
         "out\\w.obj (target of w.bsp): File access denied (the target is read-only)\n"},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        fs::create_directories(directory / "out");
        WorldFixtureTextures(directory);
        for (const char* name : {"a.png", "b.png", "asphalt_00.png", "brick_00.png", "w.obj", "w.obj.mtl"})
            WriteWholeFile(directory / "out" / name, std::string("earlier ") + name);
        // Windows has a single read-only attribute in place of three write bits, so the three are
        // removed together.
        fs::permissions(directory / "out" / c.ReadOnly,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // Taken after the attribute is set and over the scratch directory rather than out alone,
        // so a stray file left beside the sources would show as well.
        const TListing earlier = Listing(directory.Path());
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 1) << c.Name;
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: " + c.Message)) << c.Name << ": " << result.Err;
        EXPECT_EQ(Listing(directory.Path()), earlier) << c.Name;
        // Windows refuses to delete a read-only file, so the permission is given back before the
        // scratch directory goes out of scope.
        fs::permissions(directory / "out" / c.ReadOnly, fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace
}  // namespace vantris::testing
