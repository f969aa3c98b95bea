#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <sstream>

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

class SampleModelTest : public ::testing::TestWithParam<bool> {};

// Converted the way a user on this system does it, into the current directory with a bare target
// name, so that the mtllib line names the MTL file beside the model.
TEST_P(SampleModelTest, ObjReaderAcceptsTheModelAndFindsWhatTheGeneratorWrote) {
    testing::TempDirectory directory;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.Path());
    TConversionOptions options;
    options.SplitByMaterials = GetParam();
    ConvertFile(VANTRIS_SAMPLE_PATH, "sample", options);
    std::filesystem::current_path(previous);

    tinyobj::ObjReader reader;
    ASSERT_TRUE(reader.ParseFromFile((directory / "sample.obj").string())) << reader.Error();
    // Only the untextured material 4 may be missing from the library: it has no MTL entry.
    std::istringstream warnings(reader.Warning());
    for (std::string line; std::getline(warnings, line);)
        EXPECT_EQ(line, "material [ 'texture4' ] not found in .mtl");
    const levelgen::TWorldSummary expected = SampleSummary();
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    EXPECT_EQ(attrib.vertices.size() / 3, expected.Vertices);
    EXPECT_EQ(attrib.texcoords.size() / 2, expected.TexCoords);
    ASSERT_EQ(reader.GetMaterials().size(), expected.TexturedMaterials);
    for (const tinyobj::material_t& material : reader.GetMaterials())
        EXPECT_EQ(material.diffuse_texname.substr(material.diffuse_texname.size() - 4), ".png") << material.name;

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

INSTANTIATE_TEST_SUITE_P(GroupedPerSectorAndPerMaterial, SampleModelTest, ::testing::Bool());

}  // namespace
}  // namespace vantris
