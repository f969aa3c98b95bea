#pragma once
// An output that writes nothing and counts what the OBJ output would write: vertex lines, and the
// distinct triangles of each sector that its face lines hold. --check runs the very
// walk a conversion would run into it, so that what it reports cannot drift from the conversion.
// Floats are checked as the OBJ output checks them: a signalling NaN fails here as it fails there.
#include <cstdint>
#include <vector>

#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

class TCountingOutput : public TSectorOutput {
public:
    std::uint64_t Vertices() const { return VertexLines; }
    std::uint64_t Triangles() const { return DistinctTriangles; }

    bool TakesColours() const override { return false; }
    bool TakesNormals() const override { return false; }
    void BeginSector(std::int32_t, std::int32_t) override { Written.clear(); }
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
        if (vertexCount == 0) Written.clear();  // the triangle list is gone with it
    }
    void BeginBinMesh() override {}
    void BeginMesh(std::int32_t, std::int32_t) override {}
    void Faces(std::span<const TSectorTriangle> triangles, std::span<const std::uint32_t> members) override {
        if (Written.size() < triangles.size()) Written.resize(triangles.size());
        for (const std::uint32_t member : members) {
            DistinctTriangles += !Written[member];
            Written[member] = true;
        }
    }
    void EndMesh() override {}
    void TexturedMaterial(std::int32_t, std::string_view, std::string_view) override {}
    void UntexturedMaterial(std::int32_t) override {}

private:
    std::uint64_t VertexLines = 0;
    std::uint64_t DistinctTriangles = 0;
    std::vector<bool> Written;  // per triangle of the latest sector: a face line holds it
};

}  // namespace vantris
