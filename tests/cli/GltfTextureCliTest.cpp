// glTF with --textures: a generated level and dictionary converted and read back. Each material's
// image decodes to the pixels the dictionary holds, whether embedded in the buffer or written
// beside the model, and its alpha mode is what the pixels say.
#include <gtest/gtest.h>

#include <cstring>

#include "CliRunner.h"
#include "TestDictionaries.h"
#include "DictionaryWriter.h"
#include "MiniJson.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TGeneratedTexture;
using levelgen::TRasterKind;

std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

struct TGltf {
    TJson Document;
    std::string Buffer;
    fs::path Folder;
};

TGltf ReadGltf(const fs::path& path) {
    TGltf file;
    file.Folder = path.parent_path();
    const std::string bytes = ReadWholeFile(path);
    if (path.extension() == ".glb") {
        const std::uint32_t jsonLength = Word(bytes, 12);
        file.Document = TJsonReader(std::string_view(bytes).substr(20, jsonLength)).Document();
        file.Buffer = bytes.substr(20 + jsonLength + 8, Word(bytes, 20 + jsonLength));
    } else {
        file.Document = TJsonReader(bytes).Document();
        file.Buffer = ReadWholeFile(file.Folder / file.Document["buffers"][0]["uri"].String);
    }
    return file;
}

// The image's PNG bytes: from the buffer, or from the file its URI names ("" when there is none).
std::string ImageBytes(const TGltf& file, const TJson& image) {
    if (image.Has("bufferView")) {
        EXPECT_EQ(image["mimeType"].String, "image/png");
        const TJson& view = file.Document["bufferViews"][image["bufferView"].Unsigned()];
        return file.Buffer.substr(view["byteOffset"].Unsigned(), view["byteLength"].Unsigned());
    }
    const fs::path path = file.Folder / image["uri"].String;
    return fs::exists(path) ? ReadWholeFile(path) : std::string();
}

std::vector<std::uint8_t> DecodedRgba(const std::string& png) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                            static_cast<int>(png.size()), &width, &height, &channels, 4);
    if (!pixels) return {};
    std::vector<std::uint8_t> rgba(pixels, pixels + std::size_t(width) * height * 4);
    stbi_image_free(pixels);
    return rgba;
}

// The small world's materials are asphalt_00, brick_00, concrete_00 and grass_00; the dictionary
// holds the first three (in other cases of letters), opaque, cut out and graded.
struct TTexturedLevel {
    TScratchDirectory Directory;
    std::vector<TGeneratedTexture> Textures;

    TTexturedLevel() {
        levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
        options.Materials = 4;
        WriteWorldWith(Directory / "park.bsp", options);
        TGeneratedTexture cutOut = Texture("Brick_00", TRasterKind::C8888, 2);
        TGeneratedTexture graded = Texture("CONCRETE_00", TRasterKind::C8888, 3);
        for (std::size_t i = 3; i < cutOut.Rgba.size(); i += 4) {
            cutOut.Rgba[i] = i % 8 == 3 ? 0 : 255;
            graded.Rgba[i] = static_cast<std::uint8_t>(i * 7);
        }
        Textures = {Texture("asphalt_00", TRasterKind::C565, 1), cutOut, graded};
        const std::vector<std::uint8_t> bytes = levelgen::WriteTextureDictionary(Textures);
        WriteWholeFile(Directory / "park.txd", std::string(bytes.begin(), bytes.end()));
    }
};

TEST(GltfTextureCliTest, EachMaterialsImageIsTheDictionarysPixelsWithItsAlphaMode) {
    const struct {
        std::string Target;
        bool Embed = false;
        std::vector<std::string> Files;  // beside park.bsp and park.txd
    } cases[] = {
        {"park.glb", true, {"park.glb"}},
        {"park.gltf", true, {"park.bin", "park.gltf"}},
        {"park.glb", false, {"Brick_00.png", "CONCRETE_00.png", "asphalt_00.png", "park.glb"}},
        {"park.gltf", false, {"Brick_00.png", "CONCRETE_00.png", "asphalt_00.png", "park.bin", "park.gltf"}},
    };
    const struct {
        std::string Material;
        std::size_t Texture;    // in the dictionary; 3: none holds it
        std::string AlphaMode;  // "" for opaque
    } materials[] = {
        {"asphalt_00", 0, ""},
        {"brick_00", 1, "MASK"},
        {"concrete_00", 2, "BLEND"},
        {"grass_00", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target + (c.Embed ? " embedded" : ""));
        TTexturedLevel level;
        std::vector<std::string> args = {"park.bsp", "--textures", "park.txd", "-o", c.Target};
        if (c.Embed) args.push_back("--embed-textures");
        const TProgramResult result = RunCli(args, level.Directory.Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(Contains(result.Err, "no dictionary given holds the texture \"grass_00\" (material 3)"))
            << result.Err;
        // Embedding, the image found nowhere is told, and shown by a stand-in.
        EXPECT_EQ(Contains(result.Err,
                           "vantris-cli: warning: park.bsp: 1 texture has no image to embed (no "
                           "dictionary used holds it, and no such file is beside the target or the "
                           "source), shown with a magenta and black stand-in: \"grass_00\"\n"),
                  c.Embed)
            << result.Err;
        std::vector<std::string> files = c.Files;
        files.insert(files.end(), {"park.bsp", "park.txd"});
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FileNames(level.Directory.Path()), files);

        const TGltf file = ReadGltf(level.Directory / c.Target);
        ASSERT_EQ(file.Document["materials"].Size(), 4u);
        for (std::size_t m = 0; m < 4; ++m) {
            SCOPED_TRACE(materials[m].Material);
            const TJson& material = file.Document["materials"][m];
            EXPECT_EQ(material["name"].String, materials[m].Material);
            EXPECT_EQ(material.Has("alphaMode") ? material["alphaMode"].String : "", materials[m].AlphaMode);
            EXPECT_FALSE(material.Has("alphaCutoff"));  // the default, 0.5
            const TJson& texture =
                file.Document["textures"]
                             [material["pbrMetallicRoughness"]["baseColorTexture"]["index"].Unsigned()];
            const TJson& image = file.Document["images"][texture["source"].Unsigned()];
            if (materials[m].Texture == 3) {
                // As without dictionaries: named after the texture, and no such file exists; or,
                // embedding, the stand-in in its place.
                EXPECT_EQ(image.Has("uri"), !c.Embed);
                EXPECT_EQ(image.Has("bufferView"), c.Embed);
                if (c.Embed)
                    EXPECT_EQ(image["name"].String, "grass_00 (image not found)");
                else
                    EXPECT_EQ(image["uri"].String, "grass_00.png");
                continue;
            }
            const TGeneratedTexture& expected = level.Textures[materials[m].Texture];
            EXPECT_EQ(image.Has("bufferView"), c.Embed);
            if (!c.Embed) {
                EXPECT_EQ(image["uri"].String, expected.Name + ".png");
            }
            EXPECT_EQ(DecodedRgba(ImageBytes(file, image)), expected.Rgba);
        }
    }
}

// The images follow the model's rules: a dictionary that fails to decode leaves the earlier files
// byte for byte and nothing new, whether the images would go beside the model or into it.
TEST(GltfTextureCliTest, ADamagedDictionaryImageLeavesTheEarlierFiles) {
    for (const bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embedded" : "beside");
        TTexturedLevel level;
        std::string bytes = ReadWholeFile(level.Directory / "park.txd");
        // The last texture's level size, past its Struct: the others decode, that one does not.
        const std::size_t lastLevel = bytes.size() - 12 - 12 - 128 - 4;
        bytes[lastLevel + 1] = 0x7F;
        WriteWholeFile(level.Directory / "park.txd", bytes);
        WriteWholeFile(level.Directory / "park.glb", "earlier");
        WriteWholeFile(level.Directory / "asphalt_00.png", "earlier image");
        std::vector<std::string> args = {"park.bsp", "--textures", "park.txd", "-o", "park.glb"};
        if (embed) args.push_back("--embed-textures");
        const TProgramResult result = RunCli(args, level.Directory.Path());
        EXPECT_EQ(result.Status, 1);
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: park.txd: damaged: the texture's first level at byte"))
            << result.Err;
        EXPECT_EQ(FileNames(level.Directory.Path()),
                  (std::vector<std::string>{"asphalt_00.png", "park.bsp", "park.glb", "park.txd"}));
        EXPECT_EQ(ReadWholeFile(level.Directory / "park.glb"), "earlier");
        EXPECT_EQ(ReadWholeFile(level.Directory / "asphalt_00.png"), "earlier image");
    }
}

}  // namespace
}  // namespace vantris::testing
