#pragma once
// The glTF output: what the handlers hand over, gathered a sector at a time and copied into the
// binary buffer by TGltfWriter; materials and their looks kept for the document at the end.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/SectorOutput.h"
#include "output/gltf/GltfWriter.h"

namespace vantris {

class TGltfOutput final : public TSectorOutput {
public:
    explicit TGltfOutput(TGltfWriter& writer) : Writer(writer) {}

    bool TakesColours() const override { return true; }
    bool TakesNormals() const override { return true; }
    bool TakesExtraTexCoords() const override { return true; }

    void BeginSector(std::int32_t triangleCount, std::int32_t vertexCount) override;
    // Colours come whole before the positions and stay the handler's until the sector ends.
    void Colours(std::span<const std::uint8_t> rgba) override { SectorColours = rgba; }
    void Positions(const char* records, std::size_t count) override {
        Writer.SectorPositions(records, count);
    }
    void Normals(const char* records, std::size_t count) override { Writer.SectorNormals(records, count); }
    void TexCoords(const char* records, std::size_t count) override {
        Writer.SectorTexCoords(0, records, count);
    }
    void NoTexCoords(std::size_t) override {}
    void ExtraTexCoords(const char* records, std::size_t count) override {
        Writer.SectorTexCoords(1, records, count);
    }
    void EndSectorVertices() override;
    void EndSector(std::int32_t vertexCount) override;

    void BeginBinMesh() override {}
    void BeginMesh(std::int32_t, std::int32_t materialIndex) override {
        Writer.BeginPrimitive(materialIndex);
    }
    void Faces(std::span<const TSectorTriangle> triangles, std::span<const std::uint32_t> members) override {
        Writer.AddTriangles(triangles, members);
    }
    void EndMesh() override {}

    void TexturedMaterial(std::int32_t materialNumber, std::string_view textureName,
                          std::string_view) override {
        if (TGltfMaterial* material = Material(materialNumber))
            material->TextureName = std::string(textureName);
    }
    void UntexturedMaterial(std::int32_t materialNumber) override { Material(materialNumber); }
    void MaterialLookOf(std::int32_t materialNumber, const TMaterialLook& look) override;

    // The materials met, by number; numbers never named get an untextured entry.
    std::vector<TGltfMaterial> TakeMaterials() { return std::move(Materials); }

private:
    TGltfMaterial* Material(std::int32_t number);

    TGltfWriter& Writer;
    std::uint32_t SectorNumber = 0;  // sector Structs so far, those without vertices included
    std::uint32_t VertexCount = 0;
    std::span<const std::uint8_t> SectorColours;
    std::vector<TGltfMaterial> Materials;
};

}  // namespace vantris
