#include "output/gltf/GltfOutput.h"

#include <cstring>

#include "stream/SourceReader.h"

namespace vantris {

namespace {

// Material numbers beyond this many are the file's damage, not materials: no entry is made.
constexpr std::int32_t MaxMaterialEntries = 1 << 16;

}  // namespace

void TGltfOutput::AppendFloats(std::vector<float>& values, const char* records, std::size_t count) {
    const std::size_t at = values.size();
    values.resize(at + count);
    for (std::size_t i = 0; i < count; ++i) values[at + i] = TSourceReader::SingleAt(records + 4 * i);
}

void TGltfOutput::BeginSector(std::int32_t, std::int32_t vertexCount) {
    VertexCount = static_cast<std::uint32_t>(vertexCount);
    Coordinates.clear();
    PackedNormals.clear();
    Rgba.clear();
    FirstSet.clear();
    SecondSet.clear();
    Coordinates.reserve(3 * std::size_t{VertexCount});
}

void TGltfOutput::Normals(const char* records, std::size_t count) {
    const std::size_t at = PackedNormals.size();
    PackedNormals.resize(at + count);
    std::memcpy(PackedNormals.data() + at, records, 4 * count);
}

void TGltfOutput::EndSectorVertices() {
    const std::size_t v = VertexCount;
    TGltfSector sector;
    sector.Number = SectorNumber + 1;
    sector.VertexCount = VertexCount;
    sector.Positions = Coordinates.data();
    if (PackedNormals.size() == v) sector.PackedNormals = PackedNormals.data();
    if (Rgba.size() == 4 * v) sector.Colours = Rgba.data();
    if (FirstSet.size() == 2 * v) sector.TexCoords = FirstSet.data();
    if (sector.TexCoords && SecondSet.size() == 2 * v) sector.ExtraTexCoords = SecondSet.data();
    Writer.ExpectMaterials(Materials.size());
    Writer.BeginSector(sector);
}

void TGltfOutput::EndSector(std::int32_t vertexCount) {
    ++SectorNumber;
    // A sector without vertices ends the one before: its Bin Mesh has no triangles to give.
    if (vertexCount == 0) Writer.BeginSector({});
}

TGltfMaterial* TGltfOutput::Material(std::int32_t number) {
    if (number < 0 || number >= MaxMaterialEntries) return nullptr;
    const auto index = static_cast<std::size_t>(number);
    if (Materials.size() <= index) Materials.resize(index + 1);
    return &Materials[index];
}

void TGltfOutput::MaterialLookOf(std::int32_t materialNumber, const TMaterialLook& look) {
    TGltfMaterial* material = Material(materialNumber);
    if (!material) return;
    std::memcpy(material->Colour, look.Colour, 4);
    material->TextureFlags = look.TextureFlags;
}

}  // namespace vantris
