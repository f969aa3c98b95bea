#pragma once
// An output that writes nothing and counts what the OBJ output would write: vertex lines, and the
// distinct triangles of each sector that its face lines hold, by how many meshes hold them.
// --check runs the very walk a conversion would run into it, so that what it reports cannot drift
// from the conversion.
// Floats are checked as the OBJ output checks them: a signalling NaN fails here as it fails there.
#include <cstdint>
#include <vector>

#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

class TCountingOutput : public TSectorOutput {
public:
    std::uint64_t Vertices() const { return VertexLines; }
    std::uint64_t Triangles() const { return HeldOnce + HeldBySeveral; }
    // The triangles of the sectors with vertices by the meshes that hold them, once the walk has
    // ended (EndWalk): each is handed under at most its first two meshes, so two mean several.
    std::uint64_t TrianglesInOneMesh() const { return HeldOnce; }
    std::uint64_t TrianglesInSeveralMeshes() const { return HeldBySeveral; }
    std::uint64_t TrianglesInNoMesh() const { return HeldByNone; }
    void EndWalk() { EndTriangleList(); }

    bool TakesColours() const override { return false; }
    bool TakesNormals() const override { return false; }
    void BeginSector(std::int32_t triangleCount, std::int32_t) override {
        EndTriangleList();
        ListLength = triangleCount > 0 ? static_cast<std::uint64_t>(triangleCount) : 0;
    }
    void Colours(std::span<const std::uint8_t>) override {}
    void Positions(const char* records, std::size_t count) override {
        for (std::size_t i = 0; i < 3 * count; ++i) TSourceReader::SingleAt(records + 4 * i);
        VertexLines += count;
    }
    void Normals(const char*, std::size_t) override {}
    void TexCoords(const char* records, std::size_t count) override {
        for (std::size_t i = 0; i < 2 * count; ++i) TSourceReader::SingleAt(records + 4 * i);
    }
    void NoTexCoords(std::size_t) override {}
    void EndSectorVertices() override {}
    void EndSector(std::int32_t vertexCount) override {
        if (vertexCount == 0) EndTriangleList();  // the triangle list is gone with it
    }
    void BeginBinMesh() override {}
    void BeginMesh(std::int32_t, std::int32_t) override {}
    void Faces(std::span<const TSectorTriangle> triangles, std::span<const std::uint32_t> members) override {
        if (Uses.size() < triangles.size()) Uses.resize(triangles.size());
        for (const std::uint32_t member : members) {
            std::uint8_t& uses = Uses[member];
            HeldOnce += uses == 0;
            HeldOnce -= uses == 1;
            HeldBySeveral += uses == 1;
            uses = uses == 0 ? 1 : 2;
        }
    }
    void EndMesh() override {}
    void TexturedMaterial(std::int32_t, std::string_view, std::string_view) override {}
    void UntexturedMaterial(std::int32_t) override {}

private:
    // Counts the latest list's triangles that no mesh held, and forgets the list.
    void EndTriangleList() {
        const std::uint64_t held = HeldOnce + HeldBySeveral - HeldBefore;
        if (ListLength > held) HeldByNone += ListLength - held;
        HeldBefore = HeldOnce + HeldBySeveral;
        ListLength = 0;
        Uses.clear();
    }

    std::uint64_t VertexLines = 0;
    std::uint64_t HeldOnce = 0;
    std::uint64_t HeldBySeveral = 0;
    std::uint64_t HeldByNone = 0;
    std::uint64_t HeldBefore = 0;    // held by meshes of the lists before the latest
    std::uint64_t ListLength = 0;    // triangles of the latest sector with vertices
    std::vector<std::uint8_t> Uses;  // per triangle of the latest list: meshes that held it, up to 2
};

}  // namespace vantris
