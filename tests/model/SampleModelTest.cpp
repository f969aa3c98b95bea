#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ConversionFixture.h"
#include "LevelGenerator.h"

namespace vantris {
namespace {

// The options samples/sample.bsp was generated with (samples/README.md).
levelgen::TWorldSummary SampleSummary() {
    levelgen::TWorldOptions options;
    options.Seed = 2001;
    options.Sectors = 6;
    options.MaxVertices = 90;
    options.Materials = 6;
    return levelgen::GenerateWorld(options, [](std::span<const std::uint8_t>) {});
}

// How a user names the target: a relative path into a folder (the command line's -d or -o) or the
// full path the window's save dialog gives.
enum class TTargetSpelling { RelativeIntoFolder, FullPath };

class SampleModelTest : public ::testing::TestWithParam<std::tuple<bool, TTargetSpelling>> {};

// Converted from one working directory and read from another, as a 3D tool opens a model: the
// reader looks for the library in the model's own folder, joined with the mtllib text.
TEST_P(SampleModelTest, ObjReaderFindsTheLibraryAndEveryTextureMap) {
    const auto [split, spelling] = GetParam();
    testing::TScratchDirectory directory;
    std::filesystem::create_directories(directory / "work" / "out");
    std::filesystem::create_directories(directory / "elsewhere");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory / "work");
    TConversionOptions options;
    options.SplitByMaterials = split;
    const std::string target = spelling == TTargetSpelling::FullPath
                                   ? (directory / "work" / "out" / "sample").string()
                                   : "out/sample";
    ConvertFile(VANTRIS_SAMPLE_PATH, target, options);
    std::filesystem::current_path(directory / "elsewhere");

    tinyobj::ObjReader reader;
    const bool parsed = reader.ParseFromFile((directory / "work" / "out" / "sample.obj").string());
    std::filesystem::current_path(previous);
    ASSERT_TRUE(parsed) << reader.Error();
    // Only the untextured material 4 may be missing from the library: it has no MTL entry.
    std::istringstream warnings(reader.Warning());
    for (std::string line; std::getline(warnings, line);)
        EXPECT_EQ(line, "material [ 'texture4' ] not found in .mtl");
    const levelgen::TWorldSummary expected = SampleSummary();
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    EXPECT_EQ(attrib.vertices.size() / 3, expected.Vertices);
    EXPECT_EQ(attrib.texcoords.size() / 2, expected.TexCoords);
    std::vector<std::string> textureMaps;
    for (const tinyobj::material_t& material : reader.GetMaterials())
        textureMaps.push_back(material.name + " " + material.diffuse_texname);
    EXPECT_EQ(textureMaps, (std::vector<std::string>{"texture0 asphalt_00.png", "texture1 brick_00.png",
                                                     "texture2 concrete_00.png", "texture3 grass_00.png",
                                                     "texture5 rail_00.png"}));
    ASSERT_EQ(reader.GetMaterials().size(), expected.TexturedMaterials);

    std::uint64_t faces = 0;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            EXPECT_EQ(shape.mesh.num_face_vertices[f], 3u);
            EXPECT_GE(shape.mesh.material_ids[f], 0) << "a face without a known material in " << shape.name;
        }
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            EXPECT_EQ(index.vertex_index, index.texcoord_index);
            EXPECT_LT(static_cast<std::size_t>(index.vertex_index), expected.Vertices);
        }
        faces += shape.mesh.num_face_vertices.size();
    }
    EXPECT_EQ(faces, expected.FaceLines);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<bool, TTargetSpelling>>& info) {
    const bool split = std::get<0>(info.param);
    const bool fullPath = std::get<1>(info.param) == TTargetSpelling::FullPath;
    return std::string(split ? "PerMaterial" : "PerSector") + (fullPath ? "FullPath" : "RelativeIntoFolder");
}

INSTANTIATE_TEST_SUITE_P(GroupsAndTargets, SampleModelTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(TTargetSpelling::RelativeIntoFolder,
                                                              TTargetSpelling::FullPath)),
                         CaseName);

}  // namespace
}  // namespace vantris
