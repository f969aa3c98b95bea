#include "output/gltf/GltfOutput.h"

#include <cstring>

#include "stream/SourceReader.h"

namespace vantris {

namespace {

// Material numbers beyond this many are the file's damage, not materials: no entry is made.
constexpr std::int32_t MaxMaterialEntries = 1 << 16;

}  // namespace

void TGltfOutput::BeginSector(std::int32_t, std::int32_t vertexCount) {
    VertexCount = static_cast<std::uint32_t>(vertexCount);
    SectorColours = {};
    Writer.ExpectMaterials(Materials.size());
    Writer.OpenSector(SectorNumber + 1, VertexCount);
}

void TGltfOutput::EndSectorVertices() {
    Writer.CloseSectorVertices(SectorColours.size() == 4 * std::size_t{VertexCount} ? SectorColours.data()
                                                                                    : nullptr);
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
