// The glTF output read back and held against the generated world it came from: every vertex,
// normal, texture coordinate, colour, triangle and material, for both containers and readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <span>
#include <tuple>

#include "AsciiCase.h"
#include "Conversion.h"
#include "GltfConversion.h"
#include "LevelGenerator.h"
#include "MiniJson.h"
#include "TestFiles.h"
#include "output/gltf/GltfWriter.h"
#include "reading/ReadingChoice.h"

namespace vantris {
namespace {

using namespace levelgen;
using testing::TJson;

// The sRGB decoding of a colour byte, computed here in double precision.
double DecodedSrgb(std::uint8_t byte) {
    // The curve has two pieces: up to 0.04045 a straight line, above it a power. Byte 10 is 0.0392
    // and divides by 12.92, while byte 11 is 0.0431 and takes the power.
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The generated file beside the specifications it was made from. Bytes goes through the converter,
// while Sectors and Materials are what the result is held against, so all three must come from the
// same options.
struct TGeneratedWorld {
    std::string Bytes;
    std::vector<TAtomicSpec> Sectors;
    std::vector<TMaterialSpec> Materials;
};

// Collects the file as the generator hands it out part by part, and the sectors in the order it
// reports them. CheckWorld counts on that order: Sectors[s] is compared with node s of the
// document.
TGeneratedWorld Generate(const TWorldOptions& options) {
    TGeneratedWorld world;
    GenerateWorld(
        options, [&](std::span<const std::uint8_t> part) { world.Bytes.append(part.begin(), part.end()); },
        [&](const TAtomicSpec& sector) { world.Sectors.push_back(sector); });
    // The generator's callbacks report no materials, so the list is built again from the same
    // option fields. If these arguments drifted from what GenerateWorld uses, the expected names
    // and colours would no longer be those of the file.
    world.Materials = WorldMaterials(options.Materials, options.EveryMaterialTextured, options.PluginData,
                                     options.TintedMaterials);
    return world;
}

struct TGltfFile {
    TJson Document;
    std::string Buffer;
};

// Copies four bytes out, so the offset needs no alignment, and reads them in the host's byte
// order. Nothing checks the range: the caller must ensure that at + 4 lies within the bytes.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Gives both containers the same shape, the parsed JSON and its one buffer, so that later checks
// need not know which was written. Mismatches in the framing are expectations, not assertions:
// they are reported and the reading goes on.
TGltfFile ReadBack(const std::filesystem::path& path) {
    TGltfFile file;
    const std::string bytes = testing::ReadWholeFile(path);
    if (path.extension() == ".glb") {
        // A .glb starts with twelve bytes: the magic, the container version and the length of the
        // whole file. The first chunk follows with its length at 12, its type at 16 and its data
        // from 20.
        EXPECT_EQ(Word(bytes, 0), 0x46546C67u);
        EXPECT_EQ(Word(bytes, 4), 2u);
        EXPECT_EQ(Word(bytes, 8), bytes.size());
        const std::uint32_t jsonLength = Word(bytes, 12);
        EXPECT_EQ(Word(bytes, 16), 0x4E4F534Au);
        EXPECT_EQ(jsonLength % 4, 0u);
        file.Document = testing::TJsonReader(std::string_view(bytes).substr(20, jsonLength)).Document();
        // The binary chunk starts right behind the JSON: its length at bin, its type at bin + 4,
        // its data from bin + 8. A file that ends with the JSON has no such chunk, and Buffer
        // stays empty.
        const std::size_t bin = 20 + jsonLength;
        if (bin < bytes.size()) {
            EXPECT_EQ(Word(bytes, bin + 4), 0x004E4942u);
            file.Buffer = bytes.substr(bin + 8, Word(bytes, bin));
            // The binary chunk must be the last thing in the file. substr would cut a length that
            // runs past the end, so the sum also shows a file shorter than its chunk says only
            // together with the check of the header's length.
            EXPECT_EQ(bin + 8 + file.Buffer.size(), bytes.size());
        }
    } else {
        // The whole file is the JSON here, and the buffer's URI is resolved against the document's
        // own directory. It is taken as a file name without undoing percent escapes, which suits
        // the plain .bin names of these tests.
        file.Document = testing::TJsonReader(bytes).Document();
        if (file.Document.Has("buffers"))
            file.Buffer =
                testing::ReadWholeFile(path.parent_path() / file.Document["buffers"][0]["uri"].String);
    }
    // The declared length must equal the bytes read, so padding at the end of the buffer has to be
    // part of byteLength too.
    if (file.Document.Has("buffers")) {
        EXPECT_EQ(file.Document["buffers"][0]["byteLength"].Unsigned(), file.Buffer.size());
    }
    return file;
}

// The elements of an accessor, checked against its view and the buffer.
template <typename T>
std::vector<T> Elements(const TGltfFile& file, std::uint64_t accessorIndex, int componentType,
                        std::size_t components) {
    // Follows accessor to view to buffer. The caller passes T and the glTF code that belongs to
    // it, float with 5126 or std::uint16_t with 5123; the code is compared with the document, but
    // nothing ties it to T.
    const TJson& accessor = file.Document["accessors"][accessorIndex];
    EXPECT_EQ(accessor["componentType"].Number, componentType);
    const TJson& view = file.Document["bufferViews"][accessor["bufferView"].Unsigned()];
    // Without a stride the elements lie one behind the other, which is what lets a single memcpy
    // below fetch them all.
    EXPECT_FALSE(view.Has("byteStride"));
    const std::uint64_t offset =
        view["byteOffset"].Unsigned() + (accessor.Has("byteOffset") ? accessor["byteOffset"].Unsigned() : 0);
    // Counts single components, not elements: three positions of three floats give 9, and with T
    // as float 36 bytes.
    const std::uint64_t count = accessor["count"].Unsigned() * components;
    // Four-byte components must start on a multiple of four. For narrower ones, such as 16-bit
    // indices, the expectation holds whatever the offset.
    EXPECT_EQ(offset % 4 == 0 || sizeof(T) < 4, true);
    // The data must end inside its view as well as inside the buffer. An accessor that ran over
    // into the next view would still pass the second check alone.
    EXPECT_LE(offset + count * sizeof(T), view["byteOffset"].Unsigned() + view["byteLength"].Unsigned());
    EXPECT_LE(offset + count * sizeof(T), file.Buffer.size());
    std::vector<T> values(count);
    // Copies only what the buffer really holds. Otherwise the failed expectation above has told of
    // it, and the caller gets zeros of the expected count instead of a read past the end.
    if (offset + count * sizeof(T) <= file.Buffer.size())
        std::memcpy(values.data(), file.Buffer.data() + offset, count * sizeof(T));
    return values;
}

// One row of the conversion table. Cases fills it by position, so the order of the fields counts:
// a field put in the middle would shift the values of the rows that reach past it.
struct TCase {
    std::string Name;
    // Handed to ApplyRenderWareVersion, which must know it: CheckWorld asserts that the call
    // succeeds.
    std::string Version = "game";
    TLayout Layout;
    TMeshKind Meshes = TMeshKind::TriangleLists;
    bool EveryTextured = false;
    // True takes the reading built from a given layout, false the one that a survey of the file
    // yields.
    bool WindowReading = false;
    TOutputFormat Format = TOutputFormat::Glb;
    std::uint32_t WorldStructBytes = 0;  // 0: as the version writes it
    std::uint32_t Sectors = 5;
};

// Sets the four parts that the cases vary and leaves the rest of TLayout at its defaults.
// MaterialLast belongs to the version, and CheckWorld puts it back.
TLayout LayoutWith(bool normals, bool extraUV, bool colours = true, bool texCoords = true) {
    TLayout layout;
    layout.Normals = normals;
    layout.ExtraUV = extraUV;
    layout.Colours = colours;
    layout.TexCoords = texCoords;
    return layout;
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    // The versions run with the default layout, so that what differs between these rows is what
    // the version itself changes in the file.
    for (const char* version : {"game", "3.1", "3.5", "3.6", "3.7"})
        cases.push_back({std::string("version ") + version, version, TLayout{}});
    cases.push_back({"normals", "3.6", LayoutWith(true, false)});
    cases.push_back({"extra uv", "3.6", LayoutWith(false, true)});
    cases.push_back({"normals and extra uv", "game", LayoutWith(true, true)});
    cases.push_back({"strips", "3.5", LayoutWith(true, false), TMeshKind::TriangleStrips});
    cases.push_back({"no colours", "3.7", LayoutWith(false, false, false)});
    cases.push_back({"no texture coordinates", "3.6", LayoutWith(true, false, true, false)});
    cases.push_back(
        {"only positions", "3.5", LayoutWith(false, false, false, false), TMeshKind::TriangleStrips});
    cases.push_back({"every material textured", "game", {}, TMeshKind::TriangleLists, true});
    cases.push_back({".gltf and .bin", "3.6", LayoutWith(true, true), TMeshKind::TriangleLists, false, false,
                     TOutputFormat::Gltf});
    cases.push_back(
        {"window reading", "game", LayoutWith(true, false), TMeshKind::TriangleLists, false, true});
    // The last field before the format is the reading: here false is EveryTextured and true is
    // WindowReading.
    cases.push_back({"window reading, .gltf", "game", LayoutWith(false, true), TMeshKind::TriangleStrips,
                     false, true, TOutputFormat::Gltf});
    // A World Struct of unknown length gives no sector count: the JSON outgrows the room kept for
    // it and the buffer moves.
    cases.push_back({"more sectors than the room guessed",
                     "game",
                     {},
                     TMeshKind::TriangleLists,
                     false,
                     false,
                     TOutputFormat::Glb,
                     60,
                     90});
    return cases;
}

// The name the writer should give. A textured material used by a sector without texture
// coordinates goes under a second name, as in "brick_00 (no texture coordinates)". One without a
// texture keeps "material 4" in both cases, since it has no image to leave out.
std::string ExpectedMaterialName(const std::vector<TMaterialSpec>& materials, std::size_t m, bool texCoords) {
    const auto& texture = materials[m].Texture;
    if (!texture) return "material " + std::to_string(m);
    return *texture + (texCoords ? "" : " (no texture coordinates)");
}

using TTriangleKey = std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint32_t>;

// Generates a world, converts it and compares the result in the order materials, sectors, totals.
// ASSERT leaves this function where later steps would index by the value tested; EXPECT lets the
// remaining checks run.
void CheckWorld(const TCase& c) {
    SCOPED_TRACE(c.Name);
    TWorldOptions options;
    options.Seed = 11;
    options.Sectors = c.Sectors;
    options.MaxVertices = 120;
    options.Materials = 11;
    ASSERT_TRUE(ApplyRenderWareVersion(options, c.Version));
    // Assigning the case's layout replaces the whole structure, including the flag that the
    // version has just set. It is therefore kept and put back; without that, each version would be
    // generated with the default order.
    const bool materialLast = options.Layout.MaterialLast;
    options.Layout = c.Layout;
    options.Layout.MaterialLast = materialLast;
    options.Meshes = c.Meshes;
    options.EveryMaterialTextured = c.EveryTextured;
    // Zero keeps the size that the version chose. The case with 60 uses it to take the sector
    // count away from the reader.
    if (c.WorldStructBytes) options.WorldStructBytes = c.WorldStructBytes;
    const TGeneratedWorld world = Generate(options);
    const TLayout& layout = options.Layout;

    testing::TScratchDirectory directory;
    testing::WriteWholeFile(directory / "level.bsp", world.Bytes);
    const std::string source = (directory / "level.bsp").string();
    TConversionOptions conversion;
    conversion.Output = c.Format;
    // The window reading has to be told whether there are normals and a second coordinate set, so
    // it gets them from the case. The structured one gets its answer from the surveyed file.
    conversion.Reading = c.WindowReading ? WindowReading(LayoutOf(layout.Normals, layout.ExtraUV))
                                         : StructuredReadingOf(SurveyLevel(source));
    TRunSummary summary;
    TConversionHooks hooks;
    // The run's totals arrive through this hook and are compared at the very end with what was
    // counted from the sectors and the primitives.
    hooks.RunFinished = [&](const TRunSummary& s) { summary = s; };
    ASSERT_EQ(ConvertFile(source, (directory / "level").string(), conversion, hooks), TRunOutcome::Completed);
    const TGltfFile file =
        ReadBack(directory / (c.Format == TOutputFormat::Glb ? "level.glb" : "level.gltf"));
    const TJson& document = file.Document;
    EXPECT_EQ(document["asset"]["version"].String, "2.0");

    // Materials: every one of the world, named after its texture, its colour decoded.
    const TJson& materials = document["materials"];
    // There may be more materials than the world has: variants without an image are added for
    // sectors without texture coordinates. They come behind the world's own, which keep their
    // indices, so the loop can compare entry m with material m.
    ASSERT_GE(materials.Size(), world.Materials.size());
    for (std::size_t m = 0; m < world.Materials.size(); ++m) {
        const TJson& material = materials[m];
        EXPECT_EQ(material["name"].String, ExpectedMaterialName(world.Materials, m, true));
        const TJson& pbr = material["pbrMetallicRoughness"];
        EXPECT_EQ(pbr["metallicFactor"].Number, 0);
        // The factor is linear while the material's colour is an sRGB byte, hence the decoding.
        // The tolerance leaves room for the factor being held in less than double precision or
        // written with fewer digits.
        EXPECT_NEAR(pbr["baseColorFactor"][0].Number, DecodedSrgb(world.Materials[m].Colour.R), 1e-4);
        EXPECT_EQ(pbr["baseColorFactor"][3].Number, 1);
        EXPECT_EQ(pbr.Has("baseColorTexture"), world.Materials[m].Texture.has_value());
        if (pbr.Has("baseColorTexture")) {
            // The texture is the link between two lists: its source picks the image and its
            // sampler the filtering and wrapping. Materials can thus share an image and still
            // differ in sampler.
            const TJson& texture = document["textures"][pbr["baseColorTexture"]["index"].Unsigned()];
            const TJson& image = document["images"][texture["source"].Unsigned()];
            EXPECT_EQ(image["uri"].String, *world.Materials[m].Texture + ".png");
            // The generator's textures: linear mip-mapped filtering, wrapped in u and v.
            const TJson& sampler = document["samplers"][texture["sampler"].Unsigned()];
            EXPECT_EQ(sampler["magFilter"].Number, 9729);
            EXPECT_EQ(sampler["minFilter"].Number, 9987);
            EXPECT_EQ(sampler["wrapS"].Number, 10497);
            EXPECT_EQ(sampler["wrapT"].Number, 10497);
        }
    }

    const TJson& nodes = document["nodes"];
    // An assertion, because the loop below indexes nodes by the world's sectors.
    ASSERT_EQ(nodes.Size(), world.Sectors.size());
    EXPECT_EQ(document["scenes"][0]["nodes"].Size(), world.Sectors.size());
    std::uint64_t vertices = 0, triangles = 0;
    for (std::size_t s = 0; s < world.Sectors.size(); ++s) {
        SCOPED_TRACE("sector " + std::to_string(s + 1));
        const TSectorSpec& sector = world.Sectors[s].Sector;
        const std::size_t v = sector.Positions.size();
        vertices += v;
        // Goes by the node's own mesh index rather than assuming that mesh s belongs to node s.
        // Names count from one, so node 0 leads to "sector 1".
        const TJson& mesh = document["meshes"][nodes[s]["mesh"].Unsigned()];
        EXPECT_EQ(mesh["name"].String, "sector " + std::to_string(s + 1));
        // The first primitive's attributes serve for all the vertex checks below; the loop that
        // follows makes sure the others have the same POSITION accessor and number of attributes.
        const TJson& attributes = mesh["primitives"][0]["attributes"];
        for (const TJson& primitive : mesh["primitives"].Array) {
            // One vertex list per sector, shared by its primitives.
            EXPECT_EQ(primitive["attributes"]["POSITION"].Number, attributes["POSITION"].Number);
            EXPECT_EQ(primitive["attributes"].Size(), attributes.Size());
        }

        const auto positions = Elements<float>(file, attributes["POSITION"].Unsigned(), 5126, 3);
        ASSERT_EQ(positions.size(), 3 * v);
        const TJson& accessor = document["accessors"][attributes["POSITION"].Unsigned()];
        for (std::size_t i = 0; i < v; ++i) {
            const float expected[3] = {sector.Positions[i].X, sector.Positions[i].Y, sector.Positions[i].Z};
            // Compared by bits, twelve bytes for three floats. Comparing values would let -0 pass
            // for 0.
            ASSERT_EQ(std::memcmp(&positions[3 * i], expected, 12), 0) << "vertex " << i;
            for (int a = 0; a < 3; ++a) {
                // The JSON number is parsed as a double. Cast back to float it is the value the
                // writer held, so it can be compared without a tolerance.
                EXPECT_LE(static_cast<float>(accessor["min"][a].Number), expected[a]);
                EXPECT_GE(static_cast<float>(accessor["max"][a].Number), expected[a]);
            }
        }
        for (int a = 0; a < 3; ++a) {
            const auto axis = [&](std::size_t i) { return positions[3 * i + a]; };
            // The bounds must be the exact extremes, not merely wide enough: a box that is too
            // large would pass the loop above and fail here.
            float low = axis(0), high = axis(0);
            for (std::size_t i = 0; i < v; ++i) low = std::min(low, axis(i)), high = std::max(high, axis(i));
            EXPECT_EQ(static_cast<float>(accessor["min"][a].Number), low);
            EXPECT_EQ(static_cast<float>(accessor["max"][a].Number), high);
        }

        ASSERT_EQ(attributes.Has("NORMAL"), layout.Normals);
        if (layout.Normals) {
            const auto normals = Elements<float>(file, attributes["NORMAL"].Unsigned(), 5126, 3);
            ASSERT_EQ(normals.size(), 3 * v);
            for (std::size_t i = 0; i < v; ++i) {
                // Three signed bytes, X lowest, scaled to unit length: 0x00007F00 gives (0, 127,
                // 0) and so (0, 1, 0). The expected value divides by the length, so the generated
                // normal must have a direction; one without is covered by its own test.
                const std::uint32_t packed = sector.Normals[i];
                const double n[3] = {static_cast<double>(static_cast<std::int8_t>(packed & 0xFF)),
                                     static_cast<double>(static_cast<std::int8_t>((packed >> 8) & 0xFF)),
                                     static_cast<double>(static_cast<std::int8_t>((packed >> 16) & 0xFF))};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int a = 0; a < 3; ++a)
                    ASSERT_NEAR(normals[3 * i + a], n[a] / length, 1e-6) << "vertex " << i;
            }
        }
        ASSERT_EQ(attributes.Has("TEXCOORD_0"), layout.TexCoords);
        // The second set is present exactly when the layout counts two, so a layout with none or
        // one must not give an empty TEXCOORD_1.
        ASSERT_EQ(attributes.Has("TEXCOORD_1"), layout.TexCoordSets() == 2);
        for (std::uint32_t set = 0; set < layout.TexCoordSets(); ++set) {
            const auto coords =
                Elements<float>(file, attributes[set ? "TEXCOORD_1" : "TEXCOORD_0"].Unsigned(), 5126, 2);
            const std::vector<TTexCoord>& expected = set ? sector.ExtraTexCoords : sector.TexCoords;
            // This size has to hold before the comparison below, which reads eight bytes, two
            // floats, for each of the v vertices.
            ASSERT_EQ(coords.size(), 2 * v);
            // Unchanged: no V flip.
            ASSERT_EQ(std::memcmp(coords.data(), expected.data(), 8 * v), 0) << "set " << set;
        }
        ASSERT_EQ(attributes.Has("COLOR_0"), layout.Colours);
        if (layout.Colours) {
            EXPECT_TRUE(document["accessors"][attributes["COLOR_0"].Unsigned()]["normalized"].Bool);
            EXPECT_EQ(document["accessors"][attributes["COLOR_0"].Unsigned()]["type"].String, "VEC4");
            const auto colours = Elements<std::uint16_t>(file, attributes["COLOR_0"].Unsigned(), 5123, 4);
            ASSERT_EQ(colours.size(), 4 * v);
            // The three colours are decoded from sRGB to 16-bit linear, so 128 becomes 14146 and
            // not half of 65535.
            for (std::size_t i = 0; i < v; ++i) {
                const TColour& colour = sector.Colours[i];
                const std::uint8_t rgb[3] = {colour.R, colour.G, colour.B};
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(colours[4 * i + k], std::lround(65535 * DecodedSrgb(rgb[k]))) << "vertex " << i;
                // Alpha is not sRGB encoded and is only widened. Multiplying by 257 carries the
                // ends over exactly: 0 stays 0, and 255 gives 65535.
                ASSERT_EQ(colours[4 * i + 3], colour.A * 257) << "vertex " << i;
            }
        }

        // Triangles: each under the material of every mesh that holds its corners, exactly once.
        std::vector<TTriangleKey> expected, written;
        for (const TMesh& m : world.Sectors[s].Meshes) {
            const auto material = static_cast<std::size_t>(m.Material);
            // The window reading yields no triangles for a material without a texture, so none may
            // be expected.
            if (c.WindowReading && !world.Materials[material].Texture) continue;
            // Membership is tested on the set of the mesh's indices, which works for lists and
            // strips alike without unrolling a strip. With indices 4, 5, 6, 7 both (4, 5, 6) and
            // (6, 5, 7) belong to the mesh, each with the corner order of the sector's own
            // triangle.
            const std::set<std::int32_t> indices(m.Indices.begin(), m.Indices.end());
            for (const TTriangle& t : sector.Triangles)
                if (indices.count(t.A) && indices.count(t.B) && indices.count(t.C))
                    expected.emplace_back(ExpectedMaterialName(world.Materials, material, layout.TexCoords),
                                          t.A, t.B, t.C);
        }
        // Holds the material indices met so far in this sector. insert reports false for one seen
        // before, which would mean two primitives for one material.
        std::set<std::int64_t> materialsSeen;
        for (const TJson& primitive : mesh["primitives"].Array) {
            // Without a mode a primitive is a list of triangles, glTF's default. Strips in the
            // source must therefore have been written out as separate triangles.
            EXPECT_FALSE(primitive.Has("mode"));
            const std::int64_t material = static_cast<std::int64_t>(primitive["material"].Number);
            // One primitive per material.
            EXPECT_TRUE(materialsSeen.insert(material).second);
            // The key holds the name, not the index: a sector without texture coordinates refers
            // to an added material whose index lies beyond the world's, but whose name can be
            // predicted.
            const std::string name = materials[static_cast<std::size_t>(material)]["name"].String;
            const TJson& indexAccessor = document["accessors"][primitive["indices"].Unsigned()];
            const std::vector<std::uint16_t> corners =
                Elements<std::uint16_t>(file, primitive["indices"].Unsigned(), 5123, 1);
            // The loop below stops before an incomplete triple, so leftover corners would go
            // unseen without this check.
            EXPECT_EQ(indexAccessor["count"].Unsigned() % 3, 0u);
            for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
                written.emplace_back(name, corners[i], corners[i + 1], corners[i + 2]);
        }
        // The order of triangles is free, so both lists are sorted. Duplicates remain and must
        // match in number, and the corners keep their order inside a key, so a triangle with
        // turned winding is a mismatch.
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected);
        triangles += written.size();
    }
    // The totals reported by the run, against those summed over the sectors. For glTF, FaceLines
    // counts triangles.
    EXPECT_EQ(summary.Vertices, vertices);
    EXPECT_EQ(summary.FaceLines, triangles);
    EXPECT_EQ(summary.Sectors, world.Sectors.size());
}

TEST(GltfOutput, EveryVertexTriangleAndMaterialOfGeneratedWorlds) {
    // A failed ASSERT returns from CheckWorld alone, so the remaining cases still run, and the
    // trace set there names the case.
    for (const TCase& c : Cases()) CheckWorld(c);
}

TEST(GltfOutput, ColourBytesDecodeFromSrgbTo16BitLinear) {
    // All 256 inputs are tried against the double-precision curve, rounded to the nearest integer.
    // The int counter is needed: a byte would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(LinearColourChannel(static_cast<std::uint8_t>(byte)),
                  std::lround(65535 * DecodedSrgb(static_cast<std::uint8_t>(byte))))
            << byte;
    // Ends and the middle of the scale: black, the linear segment's last byte, mid grey, white.
    EXPECT_EQ(LinearColourChannel(0), 0);
    // Worked through: 10 / 255 is 0.03922, divided by 12.92 is 0.0030353, times 65535 is 198.9 and
    // rounds to 199. These figures are fixed, so a slip shared by DecodedSrgb and the code under
    // test still shows.
    EXPECT_EQ(LinearColourChannel(10), 199);
    EXPECT_EQ(LinearColourChannel(128), 14146);
    EXPECT_EQ(LinearColourChannel(255), 65535);
}

TEST(GltfOutput, NormalsAtUnitLengthAndUpWhenTheyHaveNoDirection) {
    struct TNormalCase {
        std::uint32_t Packed;
        float X, Y, Z;
    };
    // Unsigned bytes would turn 0x81 into +129 and point X the wrong way. In the third row (127,
    // 0, 127) has length 179.6, and 127 / 179.6 is 0.7071. The last row leaves nothing after the
    // top byte is dropped; it must give up, not a division by zero.
    const TNormalCase cases[] = {
        {0x00007F00u, 0, 1, 0},   // (0, 127, 0)
        {0x00000081u, -1, 0, 0},  // (-127, 0, 0): signed bytes
        {0x0000007Fu | 0x7Fu << 16, 0.70710677f, 0, 0.70710677f},
        {0xAB000000u, 0, 1, 0},  // only the pad byte: no direction
    };
    for (const TNormalCase& c : cases) {
        float n[3];
        UnpackNormal(c.Packed, n);
        EXPECT_FLOAT_EQ(n[0], c.X) << std::hex << c.Packed;
        EXPECT_FLOAT_EQ(n[1], c.Y) << std::hex << c.Packed;
        EXPECT_FLOAT_EQ(n[2], c.Z) << std::hex << c.Packed;
    }
}

TEST(GltfOutput, EmbeddedImagesAreTheFilesBytes) {
    // Three materials, one for each way an image can turn out: a PNG, a JPEG and one that cannot
    // be used. The file names below are those of the generated textures, in material order.
    TWorldOptions options;
    options.Sectors = 2;
    options.MaxVertices = 40;
    options.Materials = 3;
    const TGeneratedWorld world = Generate(options);
    testing::TScratchDirectory directory;
    testing::WriteWholeFile(directory / "level.bsp", world.Bytes);
    // A PNG beside the target, a JPEG beside it under the second name, and a file that is neither.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-rest", 21);
    // The length 21 was given when png was built because the text holds zero bytes: 8 of
    // signature, 4 of length and 9 of the rest. Built from the pointer alone, it would end at the
    // first zero.
    testing::WriteWholeFile(directory / "asphalt_00.png", png);
    // JPEG content under a .png name: the MIME type expected below must come from the leading
    // bytes, not from the extension.
    testing::WriteWholeFile(directory / "brick_00.png", "\xFF\xD8\xFF\xE0 jpeg bytes");
    testing::WriteWholeFile(directory / "concrete_00.png", "BM not a png");
    TConversionOptions conversion;
    conversion.Output = TOutputFormat::Glb;
    conversion.EmbedTextures = true;
    conversion.Reading = StructuredReadingOf(SurveyLevel((directory / "level.bsp").string()));
    ConvertFile((directory / "level.bsp").string(), (directory / "out.glb").string(), conversion);
    const TGltfFile file = ReadBack(directory / "out.glb");
    const TJson& images = file.Document["images"];
    ASSERT_EQ(images.Size(), 3u);
    // Fetches an image's bytes through its view. The comparisons below are for the whole string,
    // so the view's length must be the file's own, without any padding added behind it.
    const auto bytesOf = [&](const TJson& image) {
        const TJson& view = file.Document["bufferViews"][image["bufferView"].Unsigned()];
        return file.Buffer.substr(view["byteOffset"].Unsigned(), view["byteLength"].Unsigned());
    };
    EXPECT_EQ(images[0]["mimeType"].String, "image/png");
    EXPECT_EQ(bytesOf(images[0]), png);
    EXPECT_EQ(images[1]["mimeType"].String, "image/jpeg");
    EXPECT_EQ(bytesOf(images[1]), "\xFF\xD8\xFF\xE0 jpeg bytes");
    // An image found nowhere (no PNG nor JPEG by its name) is the stand-in, named as missing, and
    // the run tells its texture; the file names no image that does not exist.
    EXPECT_FALSE(images[2].Has("uri"));
    EXPECT_EQ(images[2]["name"].String, "concrete_00 (image not found)");
    EXPECT_EQ(images[2]["mimeType"].String, "image/png");
    // The replacement is itself a PNG, recognised by its signature, so the document still holds an
    // image of the type it declares.
    EXPECT_TRUE(bytesOf(images[2]).starts_with("\x89PNG\r\n\x1a\n"));

    std::vector<std::string> missing;
    TConversionHooks hooks;
    hooks.ImagesNotFound = [&](const std::vector<std::string>& names) { missing = names; };
    // The same conversion again into the same target, now with a hook that receives the names. The
    // first run had none, so reporting is not needed for it to complete.
    ConvertFile((directory / "level.bsp").string(), (directory / "out.glb").string(), conversion, hooks);
    EXPECT_EQ(missing, std::vector<std::string>{"concrete_00"});
    // Not embedding, the file names every image by its URI, as before.
    conversion.EmbedTextures = false;
    // The hook overwrites the list only when it is called. Cleared here, the list stays empty if
    // the run does not call it; otherwise the name from the run before would remain.
    missing.clear();
    ConvertFile((directory / "level.bsp").string(), (directory / "out.glb").string(), conversion, hooks);
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(ReadBack(directory / "out.glb").Document["images"][2]["uri"].String, "concrete_00.png");
}

// Images from texture dictionaries: each named by its file, found in any case, its alpha mode told
// by its pixels; the world's material decides the sampler, the dictionary's only what it leaves open.
TEST(GltfOutput, DictionaryImagesGiveAlphaModeAndFillTheSamplerWhereTheMaterialIsSilent) {
    // An image source with fixed answers. Find turns a texture name into a key, and Wait turns
    // that key into an alpha kind, so the two tables inside must keep the same order.
    class TImages final : public TGltfImageSource {
    public:
        // The name is lowered before the comparison, so "CutOut" and "Opaque" are found too. On
        // false, found is left as it was.
        bool Find(const std::string& name, TFound& found) const override {
            const std::string names[] = {"opaque", "cutout", "graded", "silent"};
            for (std::size_t k = 0; k < 4; ++k) {
                if (AsciiLowerCase(name) != names[k]) continue;
                found.Key = k;
                found.Name = names[k];
                // The space is deliberate: it has to come out as %20 in the document's URI.
                found.FileName = names[k] + " image.png";
                found.SamplingFlags = 0x3301;  // nearest; clamp in u and v
                return true;
            }
            return false;
        }
        // Hands back no image bytes, only the alpha kind. The key must be one that Find gave out,
        // 0 to 3, as it indexes the table unchecked.
        textures::TAlphaKind Wait(std::size_t key, std::string& png) override {
            png.clear();
            ++Waited;
            const textures::TAlphaKind kinds[] = {textures::TAlphaKind::Opaque, textures::TAlphaKind::Cutout,
                                                  textures::TAlphaKind::Graded, textures::TAlphaKind::Opaque};
            return kinds[key];
        }
        int Waited = 0;
    } images;
    testing::TScratchDirectory directory;
    const std::string path = (directory / "level.gltf").string();
    TGltfWriter writer;
    TGltfSettings settings;
    settings.Container = TGltfContainer::Separate;
    // The writer gets a pointer, so images must outlive it. It is declared first and is therefore
    // destroyed last.
    settings.DictionaryImages = &images;
    // The binary file is given twice: the path to write it to, and the name that the document uses
    // as its URI.
    writer.Open(path, (directory / "level.bin").string(), "level.bin", {}, settings);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    TGltfSector sector;
    sector.Number = 1;
    sector.VertexCount = 3;
    sector.Positions = positions;
    sector.TexCoords = uv;
    writer.BeginSector(sector);
    std::vector<TGltfMaterial> materials(6);
    // The table further down shows how the flags read: the low byte is the filter, and the two
    // digits above it the wrapping in u and v. 0x1106 is linear with mipmaps and repeating, 0x2202
    // plain linear and mirrored. Zero leaves filter and wrapping open, so "silent" takes the
    // dictionary's 0x3301.
    const struct {
        const char* Texture;
        std::uint32_t Flags;
    } given[] = {{"opaque", 0x1106}, {"CutOut", 0x2202}, {"graded", 0x1106},
                 {"silent", 0},      {"Opaque", 0x2202}, {"missing", 0x1106}};
    // One primitive for each material, by the index it will have in the list. The writer learns
    // what stands behind these indices only from SetMaterials, after the geometry and before
    // Finish.
    for (std::size_t m = 0; m < materials.size(); ++m) {
        materials[m].TextureName = given[m].Texture;
        materials[m].TextureFlags = given[m].Flags;
        writer.BeginPrimitive(static_cast<std::int32_t>(m));
        writer.AddTriangle(0, 1, 2);
    }
    writer.SetMaterials(materials);
    writer.Finish("test");
    EXPECT_EQ(images.Waited, 4);  // once per image, however many materials share it
    const TGltfFile file = ReadBack(path);
    const TJson& document = file.Document;
    const TJson& imageList = document["images"];
    // Six materials but five images: "Opaque" shares the image of "opaque", and "missing", which
    // the source does not know, keeps one named by its texture.
    ASSERT_EQ(imageList.Size(), 5u);
    const std::string uris[] = {"opaque%20image.png", "cutout%20image.png", "graded%20image.png",
                                "silent%20image.png", "missing.png"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(imageList[i]["uri"].String, uris[i]);
    // Rows follow the materials above. Row 4 shows the split: image 0 as in row 0, but with the
    // mirrored sampler of its own material. Row 3 has nearest and clamp from the dictionary.
    const struct {
        const char* AlphaMode;  // empty: opaque, no alphaMode
        std::size_t Image;
        int Mag, Min, WrapS, WrapT;
    } expected[] = {
        {"", 0, 9729, 9987, 10497, 10497},      {"MASK", 1, 9729, 9729, 33648, 33648},
        {"BLEND", 2, 9729, 9987, 10497, 10497}, {"", 3, 9728, 9728, 33071, 33071},
        {"", 0, 9729, 9729, 33648, 33648},      {"", 4, 9729, 9987, 10497, 10497},
    };
    for (std::size_t m = 0; m < 6; ++m) {
        const TJson& material = document["materials"][m];
        SCOPED_TRACE(given[m].Texture);
        EXPECT_EQ(material.Has("alphaMode") ? material["alphaMode"].String : "", expected[m].AlphaMode);
        // Nothing is written for the cutoff, so a MASK material has glTF's default of 0.5.
        EXPECT_FALSE(material.Has("alphaCutoff"));
        const TJson& texture =
            document["textures"][material["pbrMetallicRoughness"]["baseColorTexture"]["index"].Unsigned()];
        EXPECT_EQ(texture["source"].Unsigned(), expected[m].Image);
        const TJson& sampler = document["samplers"][texture["sampler"].Unsigned()];
        EXPECT_EQ(sampler["magFilter"].Number, expected[m].Mag);
        EXPECT_EQ(sampler["minFilter"].Number, expected[m].Min);
        EXPECT_EQ(sampler["wrapS"].Number, expected[m].WrapS);
        EXPECT_EQ(sampler["wrapT"].Number, expected[m].WrapT);
    }
}

// A .glb whose JSON outgrows the room kept for it: the buffer moves up, and every sector's data
// still reads back where the document says.
TEST(GltfOutput, BufferMovesWhenTheDocumentOutgrowsItsRoom) {
    testing::TScratchDirectory directory;
    const std::string path = (directory / "moved.glb").string();
    TGltfWriter writer;
    TGltfSettings settings;
    // A .glb carries its buffer inside, so the binary path and its name stay empty.
    writer.Open(path, {}, {}, {}, settings);
    // Zeros give the writer nothing to measure the JSON's room by, so the text for 300 sectors
    // does not fit in front of the buffer.
    writer.Reserve(0, 0);
    constexpr std::uint32_t Sectors = 300;
    for (std::uint32_t s = 0; s < Sectors; ++s) {
        // X is the sector's number, so data read from another sector's place is noticed. The array
        // lives for one round of the loop, so the writer must be done with it before the next.
        const float positions[9] = {float(s), 0, 0, float(s), 1, 0, float(s), 0, 1};
        TGltfSector sector;
        sector.Number = s + 1;
        sector.VertexCount = 3;
        sector.Positions = positions;
        writer.BeginSector(sector);
        writer.BeginPrimitive(0);
        writer.AddTriangle(0, 1, 2);
        writer.AddTriangle(0, 1, 3);  // a corner beyond the sector: left out
    }
    writer.SetMaterials({TGltfMaterial{}});
    writer.Finish("test");
    // Both counters run over the whole file: each of the 300 sectors adds one triangle written and
    // one left out.
    EXPECT_EQ(writer.TrianglesWritten(), Sectors);
    EXPECT_EQ(writer.TrianglesOutOfRange(), Sectors);
    const TGltfFile file = ReadBack(path);
    ASSERT_EQ(file.Document["nodes"].Size(), Sectors);
    for (std::uint32_t s = 0; s < Sectors; ++s) {
        const TJson& primitive = file.Document["meshes"][s]["primitives"][0];
        const auto positions = Elements<float>(file, primitive["attributes"]["POSITION"].Unsigned(), 5126, 3);
        ASSERT_EQ(positions.size(), 9u);
        EXPECT_EQ(positions[0], float(s));
        // Element 4 is Y of the second vertex. With X of the first it shows that a sector's data
        // is there in full and not shifted.
        EXPECT_EQ(positions[4], 1.0f);
        EXPECT_EQ(Elements<std::uint16_t>(file, primitive["indices"].Unsigned(), 5123, 1),
                  (std::vector<std::uint16_t>{0, 1, 2}));
    }
}

// Positions go to the buffer as stored, within their bounds. Triangles with a corner beyond the
// sector are left out and counted, in runs of members as one by one.
TEST(GltfOutput, BoundsHoldEveryPositionAndCornersBeyondTheSectorAreLeftOut) {
    testing::TScratchDirectory directory;
    const std::string path = (directory / "bounds.glb").string();
    TGltfWriter writer;
    writer.Open(path, {}, {}, {}, {});
    // The extremes are spread over different vertices: X runs from -5 to 3e38, Y from -2 to 7, Z
    // from -9 to 3. The values near the limits of float show that nothing is rounded away or
    // flushed to zero on the way.
    const float positions[12] = {1, -2, 3, 3e38f, 0, -4e-38f, -5, 7, 0.5f, 2, 0, -9};
    TGltfSector sector;
    sector.Number = 1;
    sector.VertexCount = 4;
    sector.Positions = positions;
    writer.BeginSector(sector);
    writer.BeginPrimitive(0);
    // With four vertices the corners run from 0 to 3. Index 4 is the first one beyond and 3 the
    // last allowed, and {9, 0, 1} has its bad corner in front, so each corner has to be tested.
    const std::vector<TSectorTriangle> triangles = {{0, 1, 2}, {0, 1, 4}, {1, 2, 3}, {9, 0, 1}};
    // Members are positions in the triangle list, not vertices. All four are passed in one run, of
    // which the first and third survive.
    const std::vector<std::uint32_t> members = {0, 1, 2, 3};
    writer.AddTriangles(std::span<const TSectorTriangle>(triangles), std::span<const std::uint32_t>(members));
    writer.SetMaterials({TGltfMaterial{}});
    writer.Finish("test");
    EXPECT_EQ(writer.TrianglesWritten(), 2u);
    EXPECT_EQ(writer.TrianglesOutOfRange(), 2u);
    const TGltfFile file = ReadBack(path);
    const TJson& primitive = file.Document["meshes"][0]["primitives"][0];
    const std::uint64_t accessor = primitive["attributes"]["POSITION"].Unsigned();
    const auto stored = Elements<float>(file, accessor, 5126, 3);
    ASSERT_EQ(stored.size(), 12u);
    EXPECT_EQ(std::memcmp(stored.data(), positions, sizeof positions), 0);
    const TJson& bounds = file.Document["accessors"][accessor];
    EXPECT_EQ(bounds["min"][0].Number, -5);
    EXPECT_EQ(bounds["min"][1].Number, -2);
    EXPECT_EQ(bounds["min"][2].Number, -9);
    // Compared as float, since 3e38 as a double is not the same number as 3e38f. The small whole
    // numbers around it are exact in both.
    EXPECT_EQ(static_cast<float>(bounds["max"][0].Number), 3e38f);
    EXPECT_EQ(bounds["max"][1].Number, 7);
    EXPECT_EQ(bounds["max"][2].Number, 3);
    EXPECT_EQ(Elements<std::uint16_t>(file, primitive["indices"].Unsigned(), 5123, 1),
              (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
}

// glTF has no number for an infinity or a NaN: a position or texture coordinate that is one fails
// the run, naming its sector and vertex, rather than writing a file that no reader accepts (a
// signalling NaN keeps the error the text output gives it). So does a scale that overflows.
TEST(GltfOutput, AValueThatIsNoFiniteNumberFailsTheRunNamingItsVertex) {
    const float inf = std::numeric_limits<float>::infinity();
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    float signalling;
    const std::uint32_t signallingBits = 0x7F800001;
    // The bits are copied in, because arithmetic on a signalling NaN could quiet it, and the last
    // case would then get the message of an ordinary NaN.
    std::memcpy(&signalling, &signallingBits, 4);
    // Each row spoils one component of an otherwise valid triangle and gives the full message
    // expected. In the scaled row 3e38 times 10 overflows to infinity, while the ones beside it
    // become 10, so the message shows values after scaling.
    const struct {
        const char* Name;
        int Vertex;     // whose value is replaced
        int Component;  // 0-2 position, 3-4 texture coordinate
        float Value;
        float Scale;
        std::string Message;
    } cases[] = {
        {"quiet NaN position", 2, 1, quiet, 1,
         "sector 3, vertex 2: the position (1.000000, NaN, 1.000000) is not a finite number, which glTF "
         "cannot hold"},
        {"infinite position", 0, 2, -inf, 1,
         "sector 3, vertex 0: the position (1.000000, 1.000000, -inf) is not a finite number, which glTF "
         "cannot hold"},
        {"infinite texture coordinate", 1, 3, inf, 1,
         "sector 3, vertex 1: the texture coordinate (inf, 0.500000) is not a finite number, which glTF "
         "cannot hold"},
        {"NaN texture coordinate", 2, 4, quiet, 1,
         "sector 3, vertex 2: the texture coordinate (0.500000, NaN) is not a finite number, which glTF "
         "cannot hold"},
        {"scaled past the largest float", 1, 0, 3e38f, 10,
         "sector 3, vertex 1: the scaled position (inf, 10.000000, 10.000000) is not a finite number, which "
         "glTF cannot hold"},
        {"signalling NaN", 1, 0, signalling, 1, "Invalid floating point operation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        float positions[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
        float uv[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        // Components 3 and 4 are u and v. Vertex 1 with component 3 lands at 2 * 1 + 3 - 3 = 2,
        // the u of the second vertex; vertex 2 with component 4 lands at 5, the last v.
        if (c.Component < 3)
            positions[3 * c.Vertex + c.Component] = c.Value;
        else
            uv[2 * c.Vertex + c.Component - 3] = c.Value;
        testing::TScratchDirectory directory;
        TGltfWriter writer;
        TGltfSettings settings;
        settings.Scale = c.Scale;
        writer.Open((directory / "w.glb").string(), {}, {}, {}, settings);
        TGltfSector sector;
        sector.Number = 3;
        sector.VertexCount = 3;
        sector.Positions = positions;
        sector.TexCoords = uv;
        // The error must come from BeginSector itself, before a primitive is begun. An exception
        // of another type is not caught here and fails the test.
        try {
            writer.BeginSector(sector);
            ADD_FAILURE() << "no error";
        } catch (const TRunError& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
}

// A quiet NaN in a generated world's sector: the conversion to glTF fails, naming it, where the
// text output writes what it holds.
TEST(GltfOutput, AWorldWithANaNPositionIsRefusedAsGltf) {
    TWorldOptions options;
    options.Sectors = 2;
    options.MaxVertices = 16;
    TGeneratedWorld world = Generate(options);
    // Finds the place in the file by its content: the twelve bytes of vertex 3 in the second
    // sector, as the generator reported them. This relies on the same bytes not occurring earlier,
    // which the sector and vertex in the error message confirm.
    const std::size_t at = world.Bytes.find(
        std::string(reinterpret_cast<const char*>(&world.Sectors[1].Sector.Positions[3]), 12));
    // Must hold before the write below, which would otherwise go to an address made from npos.
    ASSERT_NE(at, std::string::npos);
    const std::uint32_t nan = 0x7FC00000;
    // Four bytes further is Y. The value is replaced in place, so no size in the file changes and
    // the reading works as for the untouched world.
    std::memcpy(world.Bytes.data() + at + 4, &nan, 4);
    testing::TScratchDirectory directory;
    testing::WriteWholeFile(directory / "level.bsp", world.Bytes);
    TConversionOptions conversion;
    conversion.Output = TOutputFormat::Glb;
    conversion.Reading = StructuredReadingOf(SurveyLevel((directory / "level.bsp").string()));
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "out.glb").string(), conversion);
        ADD_FAILURE() << "no error";
    } catch (const TRunError& error) {
        // Just the beginning is compared, since the rest holds generated coordinates.
        EXPECT_TRUE(std::string(error.what()).starts_with("sector 2, vertex 3: the position ("))
            << error.what();
    }
    // The same file and reading with another output: this shows that the refusal belongs to glTF
    // and not to reading the world.
    conversion.Output = TOutputFormat::Obj;
    EXPECT_EQ(ConvertFile((directory / "level.bsp").string(), (directory / "out").string(), conversion),
              TRunOutcome::Completed);
}

// The alpha mode follows the material's alpha and its image's together: either below one blends
// (a cut-out image under a translucent material too, which a cutoff would hide whole), a cut-out
// image under an opaque material masks, and a sector without texture coordinates takes a twin
// without the image whose mode is the material's alone.
TEST(GltfOutput, AlphaModeComesFromTheMaterialAndItsImageTogether) {
    class TImages final : public TGltfImageSource {
    public:
        // Matches the exact name only, which suffices for this table. "unknown" and the empty name
        // are not found, so for those rows the material's alpha decides alone.
        bool Find(const std::string& name, TFound& found) const override {
            const std::string names[] = {"opaque", "cutout", "graded"};
            for (std::size_t k = 0; k < 3; ++k) {
                if (name != names[k]) continue;
                found.Key = k;
                found.Name = names[k];
                found.FileName = names[k] + ".png";
                return true;
            }
            return false;
        }
        textures::TAlphaKind Wait(std::size_t key, std::string& png) override {
            png.clear();
            const textures::TAlphaKind kinds[] = {textures::TAlphaKind::Opaque, textures::TAlphaKind::Cutout,
                                                  textures::TAlphaKind::Graded};
            return kinds[key];
        }
    } images;
    // Read "cutout" as the example: at alpha 255 the image masks, and without texture coordinates
    // the material is opaque again. At 254, one step below full, it blends both ways. "graded" at
    // 255 blends through its image alone, so its twin is opaque.
    const struct {
        const char* Texture;  // "": none
        std::uint8_t Alpha;
        const char* Mode;           // "": OPAQUE, no alphaMode
        const char* ModeWithoutUv;  // of the twin a sector without texture coordinates uses
    } cases[] = {
        {"", 255, "", ""},
        {"", 96, "BLEND", "BLEND"},
        {"", 0, "BLEND", "BLEND"},
        {"opaque", 255, "", ""},
        {"opaque", 96, "BLEND", "BLEND"},
        {"cutout", 255, "MASK", ""},
        {"cutout", 254, "BLEND", "BLEND"},
        {"graded", 255, "BLEND", ""},
        {"graded", 96, "BLEND", "BLEND"},
        {"unknown", 255, "", ""},
        {"unknown", 96, "BLEND", "BLEND"},
    };
    testing::TScratchDirectory directory;
    const std::string path = (directory / "level.gltf").string();
    TGltfWriter writer;
    TGltfSettings settings;
    settings.Container = TGltfContainer::Separate;
    settings.DictionaryImages = &images;
    writer.Open(path, (directory / "level.bin").string(), "level.bin", {}, settings);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    std::vector<TGltfMaterial> materials;
    for (const auto& c : cases) {
        TGltfMaterial material;
        material.TextureName = c.Texture;
        material.Colour[3] = c.Alpha;
        materials.push_back(material);
    }
    // The same materials are used by two sectors, the first with texture coordinates and the
    // second without. The null pointer is what tells the writer that a sector has none.
    for (const bool withUv : {true, false}) {
        TGltfSector sector;
        sector.Number = withUv ? 1 : 2;
        sector.VertexCount = 3;
        sector.Positions = positions;
        sector.TexCoords = withUv ? uv : nullptr;
        writer.BeginSector(sector);
        for (std::size_t m = 0; m < materials.size(); ++m) {
            writer.BeginPrimitive(static_cast<std::int32_t>(m));
            writer.AddTriangle(0, 1, 2);
        }
    }
    writer.SetMaterials(materials);
    writer.Finish("test");
    // The reference is bound to a member of the returned object, which keeps that whole temporary
    // alive until the end of the test.
    const TJson& document = ReadBack(path).Document;
    const TJson& withoutUv = document["meshes"][1]["primitives"];
    for (std::size_t m = 0; m < std::size(cases); ++m) {
        SCOPED_TRACE(std::string(cases[m].Texture) + " " + std::to_string(cases[m].Alpha));
        // An absent alphaMode counts as the empty string, the table's sign for opaque.
        const auto modeOf = [&](std::uint64_t material) {
            const TJson& entry = document["materials"][material];
            return entry.Has("alphaMode") ? entry["alphaMode"].String : std::string();
        };
        EXPECT_EQ(modeOf(m), cases[m].Mode);
        // Goes through the primitive's own material index, since the second sector may point to a
        // twin behind the listed materials. Primitive m belongs to row m because they were begun
        // in that order.
        EXPECT_EQ(modeOf(withoutUv[m]["material"].Unsigned()), cases[m].ModeWithoutUv);
    }
}

// The shadeless look: every material unlit, and the extension declared once.
TEST(GltfOutput, UnlitMaterialsDeclareTheirExtension) {
    // Both settings are run, so the test also shows that a lit file does not mention the extension
    // at all.
    for (const bool unlit : {false, true}) {
        testing::TScratchDirectory directory;
        TGltfWriter writer;
        TGltfSettings settings;
        settings.Unlit = unlit;
        writer.Open((directory / "w.glb").string(), {}, {}, {}, settings);
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        TGltfSector sector;
        sector.Number = 1;
        sector.VertexCount = 3;
        sector.Positions = positions;
        writer.BeginSector(sector);
        writer.BeginPrimitive(0);
        writer.AddTriangle(0, 1, 2);
        // Two materials, though the triangle uses just the first: both must carry the extension,
        // while the document lists it once.
        writer.SetMaterials(std::vector<TGltfMaterial>(2));
        writer.Finish("test");
        const TJson& document = ReadBack(directory / "w.glb").Document;
        EXPECT_EQ(document.Has("extensionsUsed"), unlit);
        if (unlit) {
            ASSERT_EQ(document["extensionsUsed"].Size(), 1u);
            EXPECT_EQ(document["extensionsUsed"][0].String, "KHR_materials_unlit");
        }
        for (std::size_t m = 0; m < 2; ++m) {
            const TJson& material = document["materials"][m];
            EXPECT_EQ(material.Has("extensions") && material["extensions"].Has("KHR_materials_unlit"), unlit);
        }
    }
}

// --scale: every position times the factor, and the bounds those of the scaled values.
TEST(GltfOutput, ScaleMultipliesPositionsAndTheirBounds) {
    testing::TScratchDirectory directory;
    TGltfWriter writer;
    TGltfSettings settings;
    settings.Scale = 0.0254f;
    writer.Open((directory / "w.glb").string(), {}, {}, {}, settings);
    const float positions[9] = {100, -2, 3, 0, 40, -1000, 7, 0.5f, 1};
    TGltfSector sector;
    sector.Number = 1;
    sector.VertexCount = 3;
    sector.Positions = positions;
    // No primitive is begun, yet the sector's mesh is expected to have one, through which the
    // positions are found below.
    writer.BeginSector(sector);
    writer.SetMaterials({});
    writer.Finish("test");
    const TGltfFile file = ReadBack(directory / "w.glb");
    const std::uint64_t accessor =
        file.Document["meshes"][0]["primitives"][0]["attributes"]["POSITION"].Unsigned();
    const auto stored = Elements<float>(file, accessor, 5126, 3);
    ASSERT_EQ(stored.size(), 9u);
    // Equality without a tolerance: the stored value must be the single-precision product, as
    // computed here.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(stored[i], positions[i] * 0.0254f) << i;
    const TJson& bounds = file.Document["accessors"][accessor];
    // The smallest Z is -1000 and the largest X is 100, so these two bounds come out as -25.4 and
    // 2.54. Bounds taken before scaling would differ by the whole factor.
    EXPECT_EQ(static_cast<float>(bounds["min"][2].Number), -1000 * 0.0254f);
    EXPECT_EQ(static_cast<float>(bounds["max"][0].Number), 100 * 0.0254f);
}

// A generated world of rooms in tinted materials converts whole, and each material whose colour
// is translucent blends while the others stay opaque (no dictionary: no image says otherwise).
TEST(GltfOutput, RoomsInTranslucentMaterialsBlendWhereTheMaterialSaysSo) {
    TWorldOptions options;
    options.Rooms = 3;
    options.Materials = 14;
    options.TintedMaterials = true;
    options.Layout.Normals = true;
    std::string bytes;
    const TWorldSummary summary = GenerateRooms(
        options, [&](std::span<const std::uint8_t> part) { bytes.append(part.begin(), part.end()); });
    testing::TScratchDirectory directory;
    testing::WriteWholeFile(directory / "rooms.bsp", bytes);
    TConversionOptions conversion;
    conversion.Output = TOutputFormat::Glb;
    conversion.Reading = StructuredReadingOf(SurveyLevel((directory / "rooms.bsp").string()));
    ConvertFile((directory / "rooms.bsp").string(), (directory / "rooms.glb").string(), conversion);
    const TJson& document = ReadBack(directory / "rooms.glb").Document;
    // Adds up the index counts of the first mesh's primitives. Three times the generator's
    // triangle count means that all the rooms' triangles lie in that mesh and none was lost.
    std::uint64_t indices = 0;
    for (std::size_t p = 0; p < document["meshes"][0]["primitives"].Size(); ++p)
        indices +=
            document["accessors"][document["meshes"][0]["primitives"][p]["indices"].Unsigned()]["count"]
                .Unsigned();
    EXPECT_EQ(indices, 3 * summary.Triangles);
    // The count and the tint must repeat the options above, since this list is taken to be the one
    // in the file.
    const std::vector<TMaterialSpec> materials = WorldMaterials(14, false, false, true);
    std::size_t translucent = 0;
    for (std::size_t m = 0; m < materials.size(); ++m) {
        const TJson& material = document["materials"][m];
        const bool blends = materials[m].Colour.A < 255;
        translucent += blends;
        EXPECT_EQ(material.Has("alphaMode") ? material["alphaMode"].String : "", blends ? "BLEND" : "") << m;
        // The material's alpha goes into the factor as a plain fraction of 255, without the sRGB
        // decoding that its colours get.
        EXPECT_FLOAT_EQ(static_cast<float>(material["pbrMetallicRoughness"]["baseColorFactor"][3].Number),
                        materials[m].Colour.A / 255.0f);
    }
    // Fixes the number of translucent materials, so that the comparison cannot pass merely because
    // the generator made none.
    EXPECT_EQ(translucent, 2u);
}

TEST(GltfOutput, TargetNamesTakeTheirExtensionOnce) {
    // An extension that fits is recognised in any case and kept as typed. One of the other
    // container is not replaced but becomes part of the name: "park.glb" for .gltf gives
    // "park.glb.gltf".
    EXPECT_EQ(GltfPathFor("out/park", TOutputFormat::Glb), "out/park.glb");
    EXPECT_EQ(GltfPathFor("out/park.GLB", TOutputFormat::Glb), "out/park.GLB");
    EXPECT_EQ(GltfPathFor("park.glb", TOutputFormat::Gltf), "park.glb.gltf");
    EXPECT_EQ(GltfPathFor("park.gltf", TOutputFormat::Gltf), "park.gltf");
    // Here the extension is replaced rather than added, again in any case, while the spelling of
    // the rest is kept.
    EXPECT_EQ(BinPathFor("out/park.gltf"), "out/park.bin");
    EXPECT_EQ(BinPathFor("out/Park.GLTF"), "out/Park.bin");
}

}  // namespace
}  // namespace vantris
