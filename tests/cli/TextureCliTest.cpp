// Texture dictionaries on the command line: a .txd source as one PNG per texture, and a world with
// --textures, whose MTL file names exactly the images written beside it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include "CliRunner.h"
#include "TestDictionaries.h"
#include "TextureJobs.h"
#include "DictionaryWriter.h"
#include "LevelWriter.h"
#include "platform/Paths.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TGeneratedTexture;
using levelgen::TRasterKind;

// The upper-case .TXD must be recognised as a dictionary. Image names keep the texture's letter
// case, while the colon of "odd:name" becomes an underscore. The expected listings are in byte
// order, so capitals come first: Fence.png before odd_name.png.
TEST(TextureCliTest, ADictionaryBecomesOnePngPerTextureBesideItOrInDir) {
    TScratchDirectory dir;
    const std::vector<TGeneratedTexture> textures = {Texture("wall", TRasterKind::C565, 1),
                                                     Texture("Fence", TRasterKind::C8888, 2),
                                                     Texture("odd:name", TRasterKind::Palette4, 3)};
    fs::create_directory(dir / "levels");
    fs::create_directory(dir / "out");
    WriteDictionary(dir / "levels" / "park.TXD", textures);

    const TProgramResult beside = RunCli({"levels/park.TXD"}, dir.Path());
    EXPECT_EQ(beside.Status, 0) << beside.Err;
    EXPECT_EQ(FileNames(dir / "levels"),
              (std::vector<std::string>{"Fence.png", "odd_name.png", "park.TXD", "wall.png"}));
    // The first run has already left images beside the dictionary, so this one proves that -d
    // moves the output: the contents are read from out, which was empty until now.
    const TProgramResult inDir = RunCli({"levels/park.TXD", "-d", "out"}, dir.Path());
    EXPECT_EQ(inDir.Status, 0) << inDir.Err;
    EXPECT_EQ(ReadWholeFile(dir / "out" / "wall.png"), Png(textures[0]));
    EXPECT_EQ(ReadWholeFile(dir / "out" / "Fence.png"), Png(textures[1]));
    EXPECT_EQ(ReadWholeFile(dir / "out" / "odd_name.png"), Png(textures[2]));
    // The folder is joined with the system's own separator, as every target is.
    const std::string wrote =
        std::string("levels/park.TXD: wrote 3 images into out") + platform::PreferredSeparator;
    EXPECT_NE(inDir.Out.find(wrote), std::string::npos) << inDir.Out;
}

TEST(TextureCliTest, ADamagedDictionaryWritesNothingAndKeepsEarlierImages) {
    TScratchDirectory dir;
    WriteDictionary(dir / "park.txd",
                    {Texture("wall", TRasterKind::C565, 1), Texture("roof", TRasterKind::C565, 2)});
    // The earlier image bears the name of the second texture, the one that is damaged below. It
    // must survive, and wall.png must not appear although its texture is sound.
    WriteWholeFile(dir / "roof.png", "earlier");
    std::string bytes = ReadWholeFile(dir / "park.txd");
    // The second texture's level size, past its Struct: the first decodes, the second does not.
    const std::size_t secondLevel = bytes.size() - 12 - 12 - 64 - 4;
    // Counting back from the end, the 64 is the pixel data: 8 x 4 pixels of two bytes each. The
    // size in front of it is stored low byte first, so changing its second byte turns 64 (0x0040)
    // into 0x7F40 = 32576, far more than the data that follows.
    bytes[secondLevel + 1] = 0x7F;
    WriteWholeFile(dir / "park.txd", bytes);
    const TProgramResult result = RunCli({"park.txd"}, dir.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("vantris-cli: park.txd: damaged: the texture's first level at byte"),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"park.txd", "roof.png"}));
    EXPECT_EQ(ReadWholeFile(dir / "roof.png"), "earlier");
}

// The names differ only in letter case, yet they count as one image on every disk, so the result
// does not depend on the file system. The winner is the dictionary given first, even with two jobs
// that could finish in either order. Leaving an image out is a warning, so the status stays 0.
TEST(TextureCliTest, TwoImagesOfOneNameInOneFolderKeepTheFirstGiven) {
    TScratchDirectory dir;
    const TGeneratedTexture first = Texture("Wall", TRasterKind::C565, 1),
                            second = Texture("wall", TRasterKind::C565, 2);
    WriteDictionary(dir / "a.txd", {first});
    WriteDictionary(dir / "b.txd", {second});
    const TProgramResult result = RunCli({"a.txd", "b.txd", "-j", "2"}, dir.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(
        result.Err.find("vantris-cli: warning: b.txd: texture \"wall\" is left out: Wall.png is written from "
                        "a.txd's \"Wall\", given first"),
        std::string::npos)
        << result.Err;
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"Wall.png", "a.txd", "b.txd"}));
    EXPECT_EQ(ReadWholeFile(dir / "Wall.png"), Png(first));
}

// A dictionary whose last texture, an 8 by 4 565 one, claims a level past its Struct.
void WriteDamagedDictionary(const fs::path& path, const std::vector<TGeneratedTexture>& textures) {
    WriteDictionary(path, textures);
    std::string bytes = ReadWholeFile(path);
    bytes[bytes.size() - 12 - 12 - 64 - 4 + 1] = 0x7F;
    WriteWholeFile(path, bytes);
}

// A damaged texture never takes a name from a good one, in either order, and its damage is said:
// its dictionary, written whole or not at all, fails, and the good one's image is written.
TEST(TextureCliTest, ADamagedDictionaryTakesNoImageNameFromAGoodOne) {
    for (const bool damagedFirst : {true, false}) {
        SCOPED_TRACE(damagedFirst ? "damaged first" : "damaged second");
        TScratchDirectory dir;
        fs::create_directory(dir / "out");
        const TGeneratedTexture good = Texture("wall", TRasterKind::C565, 2);
        WriteDamagedDictionary(
            dir / "a.txd", {Texture("roof", TRasterKind::C565, 3), Texture("wall", TRasterKind::C565, 1)});
        WriteDictionary(dir / "b.txd", {good});
        const std::vector<std::string> args = damagedFirst
                                                  ? std::vector<std::string>{"a.txd", "b.txd", "-d", "out"}
                                                  : std::vector<std::string>{"b.txd", "a.txd", "-d", "out"};
        const TProgramResult result = RunCli(args, dir.Path());
        EXPECT_EQ(result.Status, 1) << result.Err;
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: a.txd: damaged: the texture's first level at byte"))
            << result.Err;
        EXPECT_FALSE(Contains(result.Err, "left out")) << result.Err;
        EXPECT_EQ(FileNames(dir / "out"), (std::vector<std::string>{"wall.png"}));
        EXPECT_EQ(ReadWholeFile(dir / "out" / "wall.png"), Png(good));
    }
}

// The same among --textures dictionaries: the good texture is written whichever is given first,
// and the damaged one is told of as left out.
TEST(TextureCliTest, ADamagedTextureOfADictionaryGivenLosesItsNameToAGoodOne) {
    for (const bool damagedFirst : {true, false}) {
        SCOPED_TRACE(damagedFirst ? "damaged first" : "damaged second");
        TScratchDirectory dir;
        fs::create_directory(dir / "out");
        levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
        options.Materials = 2;
        WriteWorldWith(dir / "park.bsp", options);
        const TGeneratedTexture good = Texture("asphalt_00", TRasterKind::C565, 2);
        WriteDamagedDictionary(dir / "bad.txd", {Texture("asphalt_00", TRasterKind::C565, 1)});
        WriteDictionary(dir / "good.txd", {good});
        std::vector<std::string> args = {"park.bsp", "-d", "out"};
        for (const char* dictionary :
             damagedFirst ? std::vector{"bad.txd", "good.txd"} : std::vector{"good.txd", "bad.txd"})
            args.insert(args.end(), {"--textures", dictionary});
        const TProgramResult result = RunCli(args, dir.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(Contains(result.Err,
                             "vantris-cli: warning: bad.txd: texture \"asphalt_00\" is left out: "
                             "damaged: the texture's first level at byte"))
            << result.Err;
        EXPECT_EQ(ReadWholeFile(dir / "out" / "asphalt_00.png"), Png(good));
    }
}

// Every map line of the MTL text.
std::vector<std::string> MapLines(const std::string& mtl) {
    std::vector<std::string> lines;
    // A hit runs from "map_" up to the line end, where the next search starts. If the last line
    // has no CR LF, substr takes the rest of the text and the search from npos finds nothing,
    // which ends the loop.
    for (std::size_t at = 0; (at = mtl.find("map_", at)) != std::string::npos; at = mtl.find("\r\n", at))
        lines.push_back(mtl.substr(at, mtl.find("\r\n", at) - at));
    return lines;
}

TEST(TextureCliTest, AWorldWithItsDictionaryNamesExactlyTheImagesWritten) {
    TScratchDirectory dir;
    fs::create_directory(dir / "out");
    // The small world's materials: texture0 "asphalt_00" ... every fifth without a texture.
    levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
    options.Materials = 4;
    WriteWorldWith(dir / "park.bsp", options);
    // The capitals show that a material's asphalt_00 finds its texture whatever the letter case,
    // and that the image keeps the dictionary's spelling.
    TGeneratedTexture translucent = Texture("ASPHALT_00", TRasterKind::C4444, 1);
    // Byte 3 is the first pixel's alpha. The value 0x11 is 1 x 17, which a four-bit channel holds
    // exactly, so it comes back unchanged from the C4444 raster. This one pixel that is not opaque
    // is why the MTL gets a map_d line for this texture.
    translucent.Rgba[3] = 0x11;
    WriteDictionary(dir / "one.txd", {translucent, Texture("unused", TRasterKind::C565, 2)});
    // The asphalt_00 here has other pixels than the ASPHALT_00 in one.txd, and the dictionary
    // given first wins. So brick_00 is the only image expected from this one, and the "unused"
    // texture of the first gives none, since no material names it.
    WriteDictionary(dir / "two.txd",
                    {Texture("brick_00", TRasterKind::C888, 3), Texture("asphalt_00", TRasterKind::C565, 4)});

    fs::create_directory(dir / "plain");
    // A run without dictionaries, into a folder of its own, gives the model and MTL that the
    // second run is compared with at the end.
    const TProgramResult plain = RunCli({"park.bsp", "-d", "plain"}, dir.Path());
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    const TProgramResult result =
        RunCli({"park.bsp", "--textures", "one.txd", "--textures", "two.txd", "-d", "out"}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(FileNames(dir / "out"),
              (std::vector<std::string>{"ASPHALT_00.png", "brick_00.png", "park.obj", "park.obj.mtl"}));
    EXPECT_EQ(ReadWholeFile(dir / "out" / "ASPHALT_00.png"), Png(translucent));
    // The first two lines use the spelling of the image written. The textures concrete_00 and
    // grass_00, which neither dictionary holds, keep a map line under the material's own name.
    EXPECT_EQ(
        MapLines(ReadWholeFile(dir / "out" / "park.obj.mtl")),
        (std::vector<std::string>{"map_Kd ASPHALT_00.png", "map_d ASPHALT_00.png", "map_Kd brick_00.png",
                                  "map_Kd concrete_00.png", "map_Kd grass_00.png"}));
    EXPECT_NE(
        result.Err.find("warning: two.txd: texture \"asphalt_00\" is left out: one.txd holds \"ASPHALT_00\""),
        std::string::npos)
        << result.Err;
    EXPECT_NE(result.Err.find(
                  "warning: park.bsp: no dictionary given holds the texture \"concrete_00\" (material 2)"),
              std::string::npos)
        << result.Err;
    // The model is the one written without dictionaries, and so is the MTL but for its maps.
    EXPECT_EQ(ReadWholeFile(dir / "out" / "park.obj"), ReadWholeFile(dir / "plain" / "park.obj"));
    const auto withoutMaps = [](std::string mtl) {
        // The two bytes of the line end go with the line, so no blank line is left to spoil the
        // comparison. The search starts from the beginning each time because erasing moves the
        // text.
        for (std::size_t at; (at = mtl.find("map_")) != std::string::npos;)
            mtl.erase(at, mtl.find("\r\n", at) + 2 - at);
        return mtl;
    };
    EXPECT_EQ(withoutMaps(ReadWholeFile(dir / "out" / "park.obj.mtl")),
              withoutMaps(ReadWholeFile(dir / "plain" / "park.obj.mtl")));
}

// A texture no dictionary holds is named once, with its first materials: a list of millions of
// repeats made a warning (and a table) as long as the list.
// A texture name's line breaks stay within its map_Kd line: no name adds lines of its own to the
// MTL of the command line's reading, with its dictionary's image (named alike) or without one.
TEST(TextureCliTest, LineBreaksInATextureNameStayInItsMtlLine) {
    using namespace levelgen;
    TAtomicSpec atomic;
    atomic.Sector.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    atomic.Sector.TexCoords = {{0, 0}, {1, 0}, {0, 1}};
    atomic.Sector.Triangles = {{0, 0, 1, 2}, {1, 0, 2, 1}};
    atomic.Meshes = {{0, {0, 1, 2}}, {1, {0, 2, 1}}};
    std::vector<TMaterialSpec> materials(2);
    materials[0].Texture = "wall\r\nmap_Kd evil";
    materials[1].Texture = "two\nlines\r";
    TStreamBuilder stream;
    TWorldInfo info;
    info.FormatFlags = WorldFormatFlags({false, false}, TMeshKind::TriangleLists, false);
    World(stream, info, materials, [&](TStreamBuilder& b) { AtomicSection(b, atomic, {false, false}); });
    TScratchDirectory dir;
    WriteWholeFile(dir / "level.bsp", stream.Str());
    // Not named after the level, so that only --textures uses it.
    // With alpha, so that the MTL's rewrite must find the image by the name it wrote (map_d).
    WriteDictionary(dir / "walls.txd", {Texture("wall\r\nmap_Kd evil", TRasterKind::C4444, 1)});
    for (const bool dictionary : {false, true}) {
        SCOPED_TRACE(dictionary ? "with its dictionary" : "alone");
        std::vector<std::string> args = {"level.bsp"};
        if (dictionary) args.insert(args.end(), {"--textures", "walls.txd"});
        const TProgramResult result = RunCli(args, dir.Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
        const std::string mtl = ReadWholeFile(dir / "level.obj.mtl");
        std::vector<std::string> maps;
        for (std::size_t at = 0; at < mtl.size();) {
            const std::size_t end = mtl.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = mtl.substr(at, end - at);
            at = end + 2;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            if (line.starts_with("map_Kd ")) maps.push_back(line);
        }
        EXPECT_EQ(maps, (std::vector<std::string>{"map_Kd wall__map_Kd evil.png", "map_Kd two_lines_.png"}));
        EXPECT_EQ(Contains(mtl, "\r\nmap_d wall__map_Kd evil.png\r\n"), dictionary) << mtl;
        EXPECT_EQ(fs::exists(dir / "wall__map_Kd evil.png"), dictionary);
    }
}

// A texture no dictionary holds is named once, with its first materials: a list of millions of
// repeats made a warning (and a table) as long as the list.
TEST(TextureCliTest, AMissingTextureIsNamedOnceWithItsFirstMaterials) {
    TScratchDirectory dir;
    levelgen::TStreamBuilder world;
    world.Chunk(ChunkWorld, [&](levelgen::TStreamBuilder& w) {
        levelgen::WorldStruct(w, {});
        w.Chunk(ChunkMaterialList, [](levelgen::TStreamBuilder& l) {
            // grass, 19 repeats of the entry before, sand, and grass again in a Material of its own.
            l.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& s) {
                // The list has 22 entries: one -1, then 19 that each point to the entry before (0
                // to 18), then two more -1. Each repeat thus leads back, step by step, to the
                // grass of entry 0.
                s.Int32(22).Int32(-1);
                for (std::int32_t entry = 1; entry < 20; ++entry) s.Int32(entry - 1);
                s.Int32(-1).Int32(-1);
            });
            // The three Material chunks belong to the three -1 entries in order: entry 0 is grass,
            // entry 20 sand and entry 21 grass. Grass is therefore used by 20 + 1 = 21 materials,
            // of which the warning lists 8 and counts the other 13.
            for (const char* name : {"grass", "sand", "grass"}) {
                levelgen::TMaterialSpec material;
                material.Texture = name;
                levelgen::Material(l, material);
            }
        });
    });
    WriteWholeFile(dir / "repeats.bsp", world.Str());
    WriteDictionary(dir / "sand.txd", {Texture("sand", TRasterKind::C565, 1)});
    const TProgramResult result = RunCli({"repeats.bsp", "--textures", "sand.txd"}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::string warning =
        "warning: repeats.bsp: no dictionary given holds the texture \"grass\" "
        "(materials 0, 1, 2, 3, 4, 5, 6, 7 and 13 more)\n";
    EXPECT_NE(result.Err.find(warning), std::string::npos) << result.Err;
    // The search goes on from the end of the warning found above, so a second one for the same
    // texture, from entry 21 for instance, would be seen.
    EXPECT_EQ(result.Err.find("texture \"grass\"", result.Err.find(warning) + warning.size()),
              std::string::npos)
        << result.Err;
    EXPECT_TRUE(fs::exists(dir / "sand.png"));
}

// The type in the message is the text's first four bytes, "not ", read low byte first: 6E 6F 74 20
// gives 0x20746F6E. The world is sound, but the run stops before writing its model, because a
// dictionary asked for could not be read.
TEST(TextureCliTest, ADamagedTexturesDictionaryConvertsNothing) {
    TScratchDirectory dir;
    WriteWorld(dir / "park.bsp", {});
    WriteWholeFile(dir / "bad.txd", "not a dictionary at all");
    const TProgramResult result = RunCli({"park.bsp", "--textures", "bad.txd"}, dir.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(
        result.Err,
        "vantris-cli: bad.txd: not a texture dictionary: the first chunk at byte 0 has type 0x20746F6E, not "
        "0x16; nothing converted\n");
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"bad.txd", "park.bsp"}));
}

TEST(TextureCliTest, AnImageNeverReplacesTheDictionaryItComesFrom) {
    TScratchDirectory dir;
    levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
    options.Materials = 2;
    WriteWorldWith(dir / "park.bsp", options);
    // The dictionary is named as its texture's image would be.
    WriteDictionary(dir / "asphalt_00.png", {Texture("asphalt_00", TRasterKind::C565, 1)});
    const std::string dictionary = ReadWholeFile(dir / "asphalt_00.png");
    const TProgramResult result = RunCli({"park.bsp", "--textures", "asphalt_00.png"}, dir.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(
        result.Err.find("vantris-cli: asphalt_00.png (target of park.bsp): File access denied (the target is "
                        "the dictionary asphalt_00.png, which this run reads)"),
        std::string::npos)
        << result.Err;
    EXPECT_EQ(ReadWholeFile(dir / "asphalt_00.png"), dictionary);
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"asphalt_00.png", "park.bsp"}));
}

TEST(TextureCliTest, DictionaryOptionsThatDoNotFitAreRefused) {
    TScratchDirectory dir;
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--check", "park.bsp", "--textures", "a.txd"},
         "--check writes nothing and can not be used together with --textures"},
        {{"park.txd", "-o", "x"}, "-o can not be used with a texture dictionary; use -d DIR"},
        {{"park.txd", "--textures", "a.txd"},
         "--textures can not be used together with a texture dictionary SOURCE"},
        {{"park.bsp", "--textures"}, "--textures needs a texture dictionary"},
    };
    for (const auto& c : cases) {
        const TProgramResult result = RunCli(c.Args, dir.Path());
        EXPECT_EQ(result.Status, 2);
        EXPECT_NE(result.Err.find(std::string("vantris-cli: ") + c.Message + " (vantris-cli --help tells"),
                  std::string::npos)
            << result.Err;
    }
}

#ifndef _WIN32
// Image threads follow the processors the process may use (taskset, a container's CPU set), not
// the machine's count: 13 textures on a machine of 16 cores made 3 GB in a container of 2.
TEST(TextureCliTest, ImageThreadsFollowTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned alone = cli::ImageThreads(1);
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(alone, 1u);
    EXPECT_EQ(cli::ImageThreads(1), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

}  // namespace
}  // namespace vantris::testing
