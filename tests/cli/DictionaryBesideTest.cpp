// Texture dictionaries known by their first chunk, whatever their extension, and the dictionary
// beside a level used without being named: one command gives the textured level.
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "TestDictionaries.h"
#include "DictionaryWriter.h"
#include "platform/Paths.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TGeneratedTexture;
using levelgen::TRasterKind;

// The small world's materials: "asphalt_00", "brick_00", "concrete_00", "grass_00".
void WriteLevel(const fs::path& path) {
    levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
    options.Materials = 4;
    WriteWorldWith(path, options);
}

std::vector<TGeneratedTexture> LevelTextures() {
    return {Texture("asphalt_00", TRasterKind::C565, 1), Texture("brick_00", TRasterKind::C8888, 2)};
}

TEST(DictionaryBesideTest, ADictionaryIsKnownByItsFirstChunkWhateverItsName) {
    for (const char* name : {"park.tdx", "PARK.TDX", "park.dat", "park"}) {
        TScratchDirectory dir;
        WriteDictionary(dir / name, LevelTextures());
        const TProgramResult result = RunCli({name}, dir.Path());
        EXPECT_EQ(result.Status, 0) << name << ": " << result.Err;
        EXPECT_TRUE(Contains(result.Out, std::string(name) + ": wrote 2 images into the current folder"))
            << result.Out;
        EXPECT_TRUE(fs::exists(dir / "asphalt_00.png")) << name;
        EXPECT_TRUE(fs::exists(dir / "brick_00.png")) << name;
    }
}

TEST(DictionaryBesideTest, TheDictionaryBesideALevelTexturesItInAnyCase) {
    for (const char* dictionary : {"park.txd", "PARK.TXD", "Park.tdx"}) {
        TScratchDirectory dir;
        WriteLevel(dir / "park.bsp");
        WriteDictionary(dir / dictionary, LevelTextures());
        fs::create_directory(dir / "named");
        const TProgramResult named =
            RunCli({"park.bsp", "--textures", dictionary, "-d", "named"}, dir.Path());
        ASSERT_EQ(named.Status, 0) << named.Err;

        const TProgramResult beside = RunCli({"park.bsp"}, dir.Path());
        ASSERT_EQ(beside.Status, 0) << beside.Err;
        EXPECT_TRUE(Contains(beside.Out, ", with 2 images from " + std::string(dictionary) + "\n"))
            << beside.Out;
        // The same model and library as with the dictionary named.
        EXPECT_EQ(ReadWholeFile(dir / "park.obj"), ReadWholeFile(dir / "named" / "park.obj"));
        EXPECT_EQ(ReadWholeFile(dir / "park.obj.mtl"), ReadWholeFile(dir / "named" / "park.obj.mtl"));
        EXPECT_EQ(ReadWholeFile(dir / "asphalt_00.png"), ReadWholeFile(dir / "named" / "asphalt_00.png"));
        EXPECT_TRUE(Contains(ReadWholeFile(dir / "park.obj.mtl"), "map_Kd brick_00.png\r\n"));
    }
}

TEST(DictionaryBesideTest, NoTexturesKeepsThePlainOutput) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    fs::create_directory(dir / "plain");
    ASSERT_EQ(RunCli({"-q", "park.bsp", "-d", "plain"}, dir.Path()).Status, 0);
    WriteDictionary(dir / "park.txd", LevelTextures());
    const TProgramResult result = RunCli({"park.bsp", "--no-textures"}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_FALSE(Contains(result.Out, "images")) << result.Out;
    EXPECT_EQ(FileNames(dir.Path()),
              (std::vector<std::string>{"park.bsp", "park.obj", "park.obj.mtl", "park.txd", "plain"}));
    EXPECT_EQ(FilesOf(dir / "park.obj"), FilesOf(dir / "plain" / "park.obj"));
}

// The window programs' reading writes their bytes: the images beside are the files its MTL names.
TEST(DictionaryBesideTest, TheWindowProgramsReadingKeepsItsBytesAndGetsTheImages) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    fs::create_directory(dir / "plain");
    ASSERT_EQ(RunCli({"-q", "--layout", "plain", "park.bsp", "-d", "plain"}, dir.Path()).Status, 0);
    WriteDictionary(dir / "park.txd", LevelTextures());
    const TProgramResult result = RunCli({"--layout", "plain", "park.bsp"}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(FilesOf(dir / "park.obj"), FilesOf(dir / "plain" / "park.obj"));
    EXPECT_TRUE(Contains(ReadWholeFile(dir / "park.obj.mtl"), "map_Kd asphalt_00.png\r\n"));
    EXPECT_TRUE(fs::exists(dir / "asphalt_00.png"));
    EXPECT_TRUE(fs::exists(dir / "brick_00.png"));

    // Another extension names files that PNG images are not: none are written, and it is said.
    fs::remove(dir / "asphalt_00.png");
    fs::remove(dir / "brick_00.png");
    const TProgramResult tga = RunCli({"--layout", "plain", "--ext", ".tga", "park.bsp"}, dir.Path());
    ASSERT_EQ(tga.Status, 0) << tga.Err;
    EXPECT_TRUE(
        Contains(tga.Err, "warning: park.bsp: the texture dictionary beside it, park.txd, is not used"))
        << tga.Err;
    EXPECT_FALSE(fs::exists(dir / "asphalt_00.png"));
}

TEST(DictionaryBesideTest, ADictionaryOfAnotherLevelIsOneLine) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    WriteDictionary(dir / "park.txd",
                    {Texture("lava", TRasterKind::C565, 1), Texture("ice", TRasterKind::C565, 2)});
    const TProgramResult result = RunCli({"park.bsp"}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(
        result.Err,
        "vantris-cli: warning: park.bsp: park.txd holds none of the 4 textures the level's materials use "
        "(asphalt_00, brick_00, concrete_00, grass_00); the model names their image files, which are not "
        "written\n");
}

TEST(DictionaryBesideTest, ADamagedDictionaryBesideLeavesTheLevelUntextured) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    WriteWholeFile(dir / "park.txd", "not a dictionary at all");
    const TProgramResult result = RunCli({"park.bsp"}, dir.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(Contains(result.Err,
                         "warning: park.bsp: the texture dictionary beside it, park.txd, cannot be "
                         "read (not a texture dictionary"))
        << result.Err;
    EXPECT_TRUE(fs::exists(dir / "park.obj"));
}

// Levels of one folder converted into another: each has its own dictionary, and two of them hold
// an image of one name. The first level given writes it; the later one is told, not overwritten.
TEST(DictionaryBesideTest, ImagesOfOneNameFromTwoLevelsDictionariesKeepTheFirstGiven) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    WriteLevel(dir / "school.bsp");
    // Both levels use asphalt_00 and brick_00; "unused" is in both dictionaries and no level's.
    const TGeneratedTexture parkAsphalt = Texture("asphalt_00", TRasterKind::C565, 1);
    WriteDictionary(dir / "park.txd", {parkAsphalt, Texture("unused", TRasterKind::C565, 5)});
    WriteDictionary(dir / "school.txd",
                    {Texture("asphalt_00", TRasterKind::C565, 2), Texture("unused", TRasterKind::C565, 6),
                     Texture("brick_00", TRasterKind::C565, 3)});
    fs::create_directory(dir / "out");
    const TProgramResult result = RunCli({"park.bsp", "school.bsp", "-d", "out"}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadWholeFile(dir / "out" / "asphalt_00.png"), Png(parkAsphalt));
    EXPECT_TRUE(
        Contains(result.Err, "warning: school.bsp: texture \"asphalt_00\" of school.txd is left out: out" +
                                 std::string(1, platform::PreferredSeparator) +
                                 "asphalt_00.png is written from park.txd's \"asphalt_00\", given first"))
        << result.Err;
    // "unused" is no level's: no claim, no warning, no file.
    EXPECT_FALSE(Contains(result.Err, "unused")) << result.Err;
    EXPECT_FALSE(fs::exists(dir / "out" / "unused.png"));
    EXPECT_TRUE(fs::exists(dir / "out" / "brick_00.png"));
    EXPECT_TRUE(Contains(result.Out, "school.bsp: wrote ")) << result.Out;
}

// A level and its dictionary dropped together (Explorer passes both): the level is textured and
// the dictionary gives every image, the same files from the same dictionary, none left out.
TEST(DictionaryBesideTest, ALevelAndItsDictionaryGivenTogetherBothConvert) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    std::vector<TGeneratedTexture> textures = LevelTextures();
    textures.push_back(Texture("sky", TRasterKind::C565, 9));
    WriteDictionary(dir / "park.txd", textures);
    const TProgramResult result = RunCli({"park.bsp", "park.txd"}, dir.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    // Only the level's two textures the dictionary lacks are told; nothing is left out.
    EXPECT_FALSE(Contains(result.Err, "left out")) << result.Err;
    EXPECT_TRUE(Contains(result.Out, ", with 2 images from park.txd\n")) << result.Out;
    EXPECT_TRUE(Contains(result.Out, "park.txd: wrote 3 images into the current folder")) << result.Out;
    EXPECT_EQ(ReadWholeFile(dir / "asphalt_00.png"), Png(textures[0]));
    EXPECT_EQ(ReadWholeFile(dir / "sky.png"), Png(textures[2]));
}

TEST(DictionaryBesideTest, CheckListsWhatADictionaryHolds) {
    TScratchDirectory dir;
    TGeneratedTexture cutout = Texture("fence", TRasterKind::C8888, 3);
    for (std::size_t i = 3; i < cutout.Rgba.size(); i += 4) cutout.Rgba[i] = i % 8 == 3 ? 0 : 255;
    WriteDictionary(dir / "park.tdx", {Texture("wall", TRasterKind::C565, 1), cutout,
                                       Texture("pal", TRasterKind::Palette8, 2)});
    const TProgramResult result = RunCli({"--check", "park.tdx"}, dir.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(Contains(result.Out, "park.tdx\n  bytes:           ")) << result.Out;
    EXPECT_TRUE(Contains(result.Out, "  textures:        3\n")) << result.Out;
    EXPECT_TRUE(Contains(result.Out, "    wall: 8 x 4, Direct3D 9, 565, opaque\n")) << result.Out;
    EXPECT_TRUE(Contains(result.Out, "    fence: 8 x 4, Direct3D 9, 8888, alpha cut-out (0 or 255)\n"))
        << result.Out;
    EXPECT_TRUE(Contains(result.Out, "    pal: 8 x 4, Direct3D 9, 8-bit palette, ")) << result.Out;
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"park.tdx"}));

    WriteWholeFile(dir / "bad.txd", "not a dictionary at all");
    const TProgramResult bad = RunCli({"--check", "bad.txd"}, dir.Path());
    EXPECT_EQ(bad.Status, 1);
    EXPECT_TRUE(Contains(bad.Out, "  damaged:         not a texture dictionary")) << bad.Out;
}

#ifndef _WIN32
// The dictionary beside is read by the run as one given to --textures is: never one of its outputs.
TEST(DictionaryBesideTest, TheDictionaryBesideIsNeverReplacedByAnOutput) {
    TScratchDirectory dir;
    WriteLevel(dir / "park.bsp");
    WriteDictionary(dir / "park.txd", LevelTextures());
    const std::string dictionary = ReadWholeFile(dir / "park.txd");
    fs::create_directory(dir / "out");
    fs::create_symlink("../park.txd", dir / "out" / "park.obj.mtl");
    const TProgramResult result = RunCli({"park.bsp", "-d", "out"}, dir.Path());
    EXPECT_EQ(result.Status, 1) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "the target is the dictionary park.txd, which this run reads"))
        << result.Err;
    EXPECT_EQ(ReadWholeFile(dir / "park.txd"), dictionary);
    EXPECT_FALSE(fs::exists(dir / "out" / "park.obj"));
}
#endif

}  // namespace
}  // namespace vantris::testing
