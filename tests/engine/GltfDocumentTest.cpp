// The glTF document's exact text: the JSON helper's commas, and a small scene that takes every
// branch of the document (attributes, merged and dropped primitives, points, wide indices, twins,
// samplers, images by URI, from a dictionary and the stand-in), held as the bytes it gave before
// the writer was split into one writer per object.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

#include "TestFiles.h"
#include "output/gltf/GltfJson.h"
#include "output/gltf/GltfWriter.h"

namespace vantris {
namespace {

// Runs each case on a fresh string and compares the whole text. The lambdas make only Begin, End,
// Key and value calls, so every comma in the expected text has to come from the writer itself.
TEST(GltfDocument, TheJsonWriterPlacesEveryCommaItself) {
    using gltf::TJsonWriter;
    const struct {
        const char* Name;
        std::function<void(TJsonWriter&)> Write;
        const char* Expected;
    } cases[] = {
        {"empty object", [](TJsonWriter& json) { json.BeginObject(), json.EndObject(); }, "{}"},
        {"empty array", [](TJsonWriter& json) { json.BeginArray(), json.EndArray(); }, "[]"},
        {"members after empty ones",
         [](TJsonWriter& json) {
             json.BeginObject();
             // Key is chained with its value, so no comma may land between the colon and what
             // follows. An opening brace or bracket counts as a value here just as a number does.
             json.Key("a").BeginObject();
             json.EndObject();
             json.Key("b").BeginArray();
             json.EndArray();
             // The byte before this key is the closing bracket of "b", which ends a value, so a
             // comma is due even though that array held nothing.
             json.Key("c").Number(1);
             json.EndObject();
         },
         R"({"a":{},"b":[],"c":1})"},
        {"elements of each kind",
         [](TJsonWriter& json) {
             json.BeginArray();
             json.Number(7);
             // Negative zero must come out as a plain 0, without its sign.
             json.Float(-0.0f);
             // A float is written as short text that still names it, so 0.1f gives 0.1 and not the
             // longer digits of its exact binary value.
             json.Float(0.1f);
             json.String("x");
             json.Bool(true);
             // An opening bracket or brace needs a comma before it when it follows an element:
             // after true comes ",[" and then ",{".
             json.BeginArray();
             json.EndArray();
             json.BeginObject();
             json.EndObject();
             json.EndArray();
         },
         R"([7,0,0.1,"x",true,[],{}])"},
        // The comma is told by the byte before: text that ends as an opening would must not hide it.
        {"values whose text ends in an opening or a colon",
         [](TJsonWriter& json) {
             json.BeginObject();
             // The string's last byte in the output is its closing quote, not the brace inside it,
             // so the next key still gets its comma. The same holds for the bracket in "b".
             json.Key("a").String("{");
             json.Key("b").String("[");
             // Both the key and the value hold a colon. The one inside the key sits before the
             // closing quote and must not be taken for the separator that follows it.
             json.Key("c:").String(":");
             json.Key("d").Number(2);
             json.EndObject();
         },
         R"({"a":"{","b":"[","c:":":","d":2})"},
        {"nested arrays",
         [](TJsonWriter& json) {
             json.BeginArray();
             for (int i = 0; i < 3; ++i) {
                 json.BeginArray();
                 // The passes give [], [0] and [0,1]. The first number of an inner array follows
                 // an opening and takes no comma, while the second inner array follows a closing
                 // bracket and does.
                 for (int k = 0; k < i; ++k) json.Number(static_cast<std::uint64_t>(k));
                 json.EndArray();
             }
             json.EndArray();
         },
         "[[],[0],[0,1]]"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to any failure below. The check is an EXPECT, so one bad case does
        // not hide the ones after it.
        SCOPED_TRACE(c.Name);
        // Declared before the writer that appends to it, so it outlives the writer. A new string
        // for each case also means that no byte left by the last case can affect the first comma.
        std::string out;
        TJsonWriter json(out);
        c.Write(json);
        EXPECT_EQ(out, c.Expected);
    }
}

// A dictionary that holds one image, "cutout" in any case, whose pixels are cut out.
class TOneImage final : public TGltfImageSource {
public:
    // Compares in lower case, so materials 0 ("cutout") and 3 ("CUTOUT") both hit, while the
    // quoted wall name misses. On a miss it returns false and leaves the result as it was.
    bool Find(const std::string& name, TFound& found) const override {
        std::string lower = name;
        // tolower is undefined for negative values other than EOF, and plain char may be signed,
        // hence the cast to unsigned char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "cutout") return false;
        // Both spellings get the same key. The expected text accordingly has one "Cutout" image,
        // and textures 0 and 2 both name source 0.
        found.Key = 0;
        found.Name = "Cutout";
        found.FileName = "cutout.png";
        // Fills in what a material's own flags leave at zero. Material 0 sets u but not v, so its
        // sampler pairs its own mirrored 33648 with the clamped 33071 from here. Material 3 sets
        // neither and gets 10497 and 33071.
        found.SamplingFlags = 0x3102;  // linear, u wrapped, v clamped
        return true;
    }
    textures::TAlphaKind Wait(std::size_t, std::string& png) override {
        png.clear();
        // The alpha kind counts even without bytes: materials 0 and 3 are written with alphaMode
        // MASK in both documents.
        return textures::TAlphaKind::Cutout;
    }
};

// The scene: a sector with every attribute and primitives merged, split, out of the material
// list and left empty; one without texture coordinates (twins); one without triangles (points);
// one above 65,535 vertices (wide indices).
std::string DocumentOf(const std::filesystem::path& path, TGltfSettings settings) {
    // Declared before the writer because the settings hold only a pointer to it, so it must live
    // until the writer is gone. The settings are a by-value copy, so that pointer never reaches
    // the caller.
    TOneImage images;
    settings.DictionaryImages = &images;
    TGltfWriter writer;
    const std::filesystem::path buffer = std::filesystem::path(path).replace_extension(".bin");
    // The third argument is the name the document gives the buffer, independent of the path on
    // disk. Its space must come out as %20 in the URI.
    writer.Open(path.string(), buffer.string(), "level name.bin", {}, settings);
    // Taken by axis, x runs from -1 to 1, y from -0.5 to 1 and z from -3 to 2. Those are the min
    // and max expected on the position accessors of sectors 1, 3 and 4.
    const float positions[9] = {-1, 0, 2, 1, -0.5f, 0, 0, 1, -3};
    const std::uint32_t normals[3] = {0x00007F00, 0x0000007F, 0};
    // Four bytes a vertex go in, but the document declares normalized 16-bit components (5123), so
    // the three colours take 24 bytes rather than 12.
    const std::uint8_t colours[12] = {255, 128, 0, 255, 10, 20, 30, 40, 0, 0, 0, 0};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    const float lightmap[6] = {0.5f, 0.5f, 1, 1, 0, 0.25f};
    TGltfSector full;
    // Sector numbers skip 2, so a name such as "sector 3" cannot be mistaken for the node or mesh
    // index, which is 1 there.
    full.Number = 1;
    full.VertexCount = 3;
    full.Positions = positions;
    full.PackedNormals = normals;
    full.Colours = colours;
    full.TexCoords = uv;
    full.ExtraTexCoords = lightmap;
    writer.BeginSector(full);
    // The neighbouring 1s merge into one primitive of 6 indices, but the second 0 stays apart from
    // the first because others lie between. Material 7 is past the list of five, so its primitive
    // has no material member. The four primitives left start at bytes 0, 6, 18 and 24 of one index
    // view.
    for (const std::int32_t material : {0, 1, 1, 0, 7, 2}) {
        writer.BeginPrimitive(material);
        // Material 2 gets only the triangle that is left out, so its primitive ends up empty and
        // is dropped.
        if (material != 2) writer.AddTriangle(0, 1, 2);
        writer.AddTriangle(2, 1, 3);  // beyond the sector: left out
    }
    TGltfSector bare;
    bare.Number = 3;
    bare.VertexCount = 3;
    bare.Positions = positions;
    writer.BeginSector(bare);
    // Materials 0 and 3 have textures, which cannot be used without coordinates, so they are
    // swapped for untextured twins placed after the five listed materials, at 5 and 6. Material 1
    // has no texture and is used as it is.
    for (const std::int32_t material : {0, 1, 3}) {
        writer.BeginPrimitive(material);
        writer.AddTriangle(1, 2, 0);
    }
    // Reuses the same vertices but begins no primitive, so the sector is written as points: mode
    // 0, with neither indices nor material. Its positions are stored again, in a view of their
    // own.
    bare.Number = 4;
    writer.BeginSector(bare);
    std::vector<float> many(3 * 65537, 0.25f);
    // Raises y of the last vertex alone. The expected max of 8 shows that the bounds reach vertex
    // 65536.
    many[3 * 65536 + 1] = 8;
    TGltfSector wide;
    wide.Number = 5;
    wide.VertexCount = 65537;
    wide.Positions = many.data();
    writer.BeginSector(wide);
    writer.BeginPrimitive(1);
    // Index 65536 does not fit in 16 bits and would wrap to 0, so this sector's indices are 32-bit
    // (5125): three of them, 12 bytes.
    writer.AddTriangle(0, 65535, 65536);

    // Set after all the sectors, so primitives name materials the writer has not yet seen; range
    // and twins depend on this list. Fields not set below keep their defaults, and the untextured
    // entries are named by index, as in "material 1".
    std::vector<TGltfMaterial> materials(5);
    materials[0].TextureName = "cutout";
    materials[0].TextureFlags = 0x0204;  // mip linear, u mirrored; v from the dictionary
    // 128 is decoded from sRGB to linear and lands on 0.21585412, which is 14146/65535. Alpha is
    // only scaled: 96/255 gives 0.3764706, and being below one it selects BLEND.
    materials[1].Colour[0] = 128;
    materials[1].Colour[3] = 96;
    // The quotes and the space need two kinds of escaping: a backslash in the JSON name, %20 and
    // %22 in the URI. With no flags and no dictionary entry, its sampler is an empty object.
    materials[2].TextureName = "wall \"2\"";
    materials[3].TextureName = "CUTOUT";
    materials[3].TextureFlags = 0x0001;
    materials[4].Colour[1] = 0;
    writer.SetMaterials(materials);
    // Must come before the file is read, since the writer is still alive at that point. The text
    // passed here becomes the asset's generator.
    writer.Finish("vantris test");
    const std::string bytes = testing::ReadWholeFile(path);
    if (settings.Container == TGltfContainer::Separate) return bytes;
    // A .glb starts with a 12-byte header, then the first chunk's 4-byte length and 4-byte type,
    // so the JSON begins at byte 20. The length is copied by memcpy because the buffer's bytes are
    // not a uint32 object.
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    std::string json = bytes.substr(20, jsonLength);
    // The JSON chunk is padded with spaces to a multiple of four bytes. They are cut off so that
    // the expected text need not depend on its own length.
    json.erase(json.find_last_not_of(' ') + 1);
    return json;
}

// As a .gltf naming its images and its .bin by URI.
constexpr const char* Separate =
    R"j({"asset":{"version":"2.0","generator":"vantris test"},)j"
    R"j("scene":0,"scenes":[{"name":"World","nodes":[0,1,2,3]}],)j"
    R"j("nodes":[{"name":"sector 1","mesh":0},{"name":"sector 3","mesh":1},{"name":"sector 4","mesh":2},)j"
    R"j({"name":"sector 5","mesh":3}],)j"
    R"j("meshes":[{"name":"sector 1","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,)j"
    R"j("TEXCOORD_0":2,"TEXCOORD_1":3,"COLOR_0":4},"material":0,"indices":5},)j"
    R"j({"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":3,"COLOR_0":4},"material":1,)j"
    R"j("indices":6},{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":3,"COLOR_0":4},)j"
    R"j("material":0,"indices":7},{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":3,)j"
    R"j("COLOR_0":4},"indices":8}]},{"name":"sector 3","primitives":[{"attributes":{"POSITION":9},)j"
    R"j("material":5,"indices":10},{"attributes":{"POSITION":9},"material":1,"indices":11},)j"
    R"j({"attributes":{"POSITION":9},"material":6,"indices":12}]},{"name":"sector 4",)j"
    R"j("primitives":[{"attributes":{"POSITION":13},"mode":0}]},{"name":"sector 5",)j"
    R"j("primitives":[{"attributes":{"POSITION":14},"material":1,"indices":15}]}],)j"
    R"j("materials":[{"name":"cutout","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("baseColorTexture":{"index":0},"metallicFactor":0},"alphaMode":"MASK","doubleSided":true},)j"
    R"j({"name":"material 1","pbrMetallicRoughness":{"baseColorFactor":[0.21585412,1,1,0.3764706],)j"
    R"j("metallicFactor":0},"alphaMode":"BLEND","doubleSided":true},{"name":"wall \"2\"",)j"
    R"j("pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"baseColorTexture":{"index":1},)j"
    R"j("metallicFactor":0},"doubleSided":true},{"name":"CUTOUT",)j"
    R"j("pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"baseColorTexture":{"index":2},)j"
    R"j("metallicFactor":0},"alphaMode":"MASK","doubleSided":true},{"name":"material 4",)j"
    R"j("pbrMetallicRoughness":{"baseColorFactor":[1,0,1,1],"metallicFactor":0},"doubleSided":true},)j"
    R"j({"name":"cutout (no texture coordinates)","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("metallicFactor":0},"doubleSided":true},{"name":"CUTOUT (no texture coordinates)",)j"
    R"j("pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0},"doubleSided":true}],)j"
    R"j("textures":[{"sampler":0,"source":0},{"sampler":1,"source":1},{"sampler":2,"source":0}],)j"
    R"j("images":[{"name":"Cutout","uri":"cutout.png"},{"name":"wall \"2\"",)j"
    R"j("uri":"wall%20%222%22.png"}],)j"
    R"j("samplers":[{"magFilter":9728,"minFilter":9986,"wrapS":33648,"wrapT":33071},{},)j"
    R"j({"magFilter":9728,"minFilter":9728,"wrapS":10497,"wrapT":33071}],)j"
    R"j("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[-1,-0.5,-3],)j"
    R"j("max":[1,1,2]},{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":2,)j"
    R"j("componentType":5126,"count":3,"type":"VEC2"},{"bufferView":3,"componentType":5126,"count":3,)j"
    R"j("type":"VEC2"},{"bufferView":4,"componentType":5123,"normalized":true,"count":3,"type":"VEC4"},)j"
    R"j({"bufferView":5,"componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":5,"byteOffset":6,)j"
    R"j("componentType":5123,"count":6,"type":"SCALAR"},{"bufferView":5,"byteOffset":18,)j"
    R"j("componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":5,"byteOffset":24,)j"
    R"j("componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":6,"componentType":5126,"count":3,)j"
    R"j("type":"VEC3","min":[-1,-0.5,-3],"max":[1,1,2]},{"bufferView":7,"componentType":5123,"count":3,)j"
    R"j("type":"SCALAR"},{"bufferView":7,"byteOffset":6,"componentType":5123,"count":3,"type":"SCALAR"},)j"
    R"j({"bufferView":7,"byteOffset":12,"componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":8,)j"
    R"j("componentType":5126,"count":3,"type":"VEC3","min":[-1,-0.5,-3],"max":[1,1,2]},{"bufferView":9,)j"
    R"j("componentType":5126,"count":65537,"type":"VEC3","min":[0.25,0.25,0.25],"max":[0.25,8,0.25]},)j"
    R"j({"bufferView":10,"componentType":5125,"count":3,"type":"SCALAR"}],)j"
    R"j("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":36,"byteLength":36,"target":34962},{"buffer":0,"byteOffset":72,"byteLength":24,)j"
    R"j("target":34962},{"buffer":0,"byteOffset":96,"byteLength":24,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":120,"byteLength":24,"target":34962},{"buffer":0,"byteOffset":144,"byteLength":30,)j"
    R"j("target":34963},{"buffer":0,"byteOffset":176,"byteLength":36,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":212,"byteLength":18,"target":34963},{"buffer":0,"byteOffset":232,"byteLength":36,)j"
    R"j("target":34962},{"buffer":0,"byteOffset":268,"byteLength":786444,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":786712,"byteLength":12,"target":34963}],)j"
    R"j("buffers":[{"byteLength":786724,"uri":"level%20name.bin"}]})j";

// As a .glb, unlit, every image embedded: found nowhere, each is the one stand-in.
constexpr const char* Binary =
    R"j({"asset":{"version":"2.0","generator":"vantris test"},)j"
    R"j("extensionsUsed":["KHR_materials_unlit"],)j"
    R"j("scene":0,"scenes":[{"name":"World","nodes":[0,1,2,3]}],)j"
    R"j("nodes":[{"name":"sector 1","mesh":0},{"name":"sector 3","mesh":1},{"name":"sector 4","mesh":2},)j"
    R"j({"name":"sector 5","mesh":3}],)j"
    R"j("meshes":[{"name":"sector 1","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,)j"
    R"j("TEXCOORD_0":2,"TEXCOORD_1":3,"COLOR_0":4},"material":0,"indices":5},)j"
    R"j({"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":3,"COLOR_0":4},"material":1,)j"
    R"j("indices":6},{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":3,"COLOR_0":4},)j"
    R"j("material":0,"indices":7},{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":3,)j"
    R"j("COLOR_0":4},"indices":8}]},{"name":"sector 3","primitives":[{"attributes":{"POSITION":9},)j"
    R"j("material":5,"indices":10},{"attributes":{"POSITION":9},"material":1,"indices":11},)j"
    R"j({"attributes":{"POSITION":9},"material":6,"indices":12}]},{"name":"sector 4",)j"
    R"j("primitives":[{"attributes":{"POSITION":13},"mode":0}]},{"name":"sector 5",)j"
    R"j("primitives":[{"attributes":{"POSITION":14},"material":1,"indices":15}]}],)j"
    R"j("materials":[{"name":"cutout","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("baseColorTexture":{"index":0},"metallicFactor":0},"alphaMode":"MASK",)j"
    R"j("extensions":{"KHR_materials_unlit":{}},"doubleSided":true},{"name":"material 1",)j"
    R"j("pbrMetallicRoughness":{"baseColorFactor":[0.21585412,1,1,0.3764706],"metallicFactor":0},)j"
    R"j("alphaMode":"BLEND","extensions":{"KHR_materials_unlit":{}},"doubleSided":true},)j"
    R"j({"name":"wall \"2\"","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("baseColorTexture":{"index":1},"metallicFactor":0},"extensions":{"KHR_materials_unlit":{}},)j"
    R"j("doubleSided":true},{"name":"CUTOUT","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("baseColorTexture":{"index":2},"metallicFactor":0},"alphaMode":"MASK",)j"
    R"j("extensions":{"KHR_materials_unlit":{}},"doubleSided":true},{"name":"material 4",)j"
    R"j("pbrMetallicRoughness":{"baseColorFactor":[1,0,1,1],"metallicFactor":0},)j"
    R"j("extensions":{"KHR_materials_unlit":{}},"doubleSided":true},)j"
    R"j({"name":"cutout (no texture coordinates)","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("metallicFactor":0},"extensions":{"KHR_materials_unlit":{}},"doubleSided":true},)j"
    R"j({"name":"CUTOUT (no texture coordinates)","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)j"
    R"j("metallicFactor":0},"extensions":{"KHR_materials_unlit":{}},"doubleSided":true}],)j"
    R"j("textures":[{"sampler":0,"source":0},{"sampler":1,"source":1},{"sampler":2,"source":0}],)j"
    R"j("images":[{"name":"Cutout (image not found)","bufferView":11,"mimeType":"image/png"},)j"
    R"j({"name":"wall \"2\" (image not found)","bufferView":12,"mimeType":"image/png"}],)j"
    R"j("samplers":[{"magFilter":9728,"minFilter":9986,"wrapS":33648,"wrapT":33071},{},)j"
    R"j({"magFilter":9728,"minFilter":9728,"wrapS":10497,"wrapT":33071}],)j"
    R"j("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[-1,-0.5,-3],)j"
    R"j("max":[1,1,2]},{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":2,)j"
    R"j("componentType":5126,"count":3,"type":"VEC2"},{"bufferView":3,"componentType":5126,"count":3,)j"
    R"j("type":"VEC2"},{"bufferView":4,"componentType":5123,"normalized":true,"count":3,"type":"VEC4"},)j"
    R"j({"bufferView":5,"componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":5,"byteOffset":6,)j"
    R"j("componentType":5123,"count":6,"type":"SCALAR"},{"bufferView":5,"byteOffset":18,)j"
    R"j("componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":5,"byteOffset":24,)j"
    R"j("componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":6,"componentType":5126,"count":3,)j"
    R"j("type":"VEC3","min":[-1,-0.5,-3],"max":[1,1,2]},{"bufferView":7,"componentType":5123,"count":3,)j"
    R"j("type":"SCALAR"},{"bufferView":7,"byteOffset":6,"componentType":5123,"count":3,"type":"SCALAR"},)j"
    R"j({"bufferView":7,"byteOffset":12,"componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":8,)j"
    R"j("componentType":5126,"count":3,"type":"VEC3","min":[-1,-0.5,-3],"max":[1,1,2]},{"bufferView":9,)j"
    R"j("componentType":5126,"count":65537,"type":"VEC3","min":[0.25,0.25,0.25],"max":[0.25,8,0.25]},)j"
    R"j({"bufferView":10,"componentType":5125,"count":3,"type":"SCALAR"}],)j"
    R"j("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":36,"byteLength":36,"target":34962},{"buffer":0,"byteOffset":72,"byteLength":24,)j"
    R"j("target":34962},{"buffer":0,"byteOffset":96,"byteLength":24,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":120,"byteLength":24,"target":34962},{"buffer":0,"byteOffset":144,"byteLength":30,)j"
    R"j("target":34963},{"buffer":0,"byteOffset":176,"byteLength":36,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":212,"byteLength":18,"target":34963},{"buffer":0,"byteOffset":232,"byteLength":36,)j"
    R"j("target":34962},{"buffer":0,"byteOffset":268,"byteLength":786444,"target":34962},{"buffer":0,)j"
    R"j("byteOffset":786712,"byteLength":12,"target":34963},{"buffer":0,"byteOffset":786724,)j"
    R"j("byteLength":80},{"buffer":0,"byteOffset":786724,"byteLength":80}],)j"
    R"j("buffers":[{"byteLength":786804}]})j";

// Writes one scene twice, first with images and buffer named by URI, then as a single unlit file
// with images embedded. Whole texts are compared, so a change in member order, number format or
// buffer layout fails here too.
TEST(GltfDocument, ASceneOfEveryKindGivesTheSameBytesAsEver) {
    testing::TScratchDirectory directory;
    TGltfSettings settings;
    settings.Container = TGltfContainer::Separate;
    EXPECT_EQ(DocumentOf(directory / "level.gltf", settings), Separate);
    settings.Container = TGltfContainer::Binary;
    // Adds the extension to extensionsUsed and to each material, the twins included.
    settings.Unlit = true;
    settings.EmbedImages = true;
    // Must leave no trace in the document, because embedded images have no URI and their type
    // stays image/png.
    settings.ImageExtension = ".tga";
    EXPECT_EQ(DocumentOf(directory / "level.glb", settings), Binary);
}

}  // namespace
}  // namespace vantris
