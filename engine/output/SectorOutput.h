#pragma once
// Where a level's decoded data goes: one narrow interface between the handlers and an output.
// The handlers call it sector by sector, in the order the file holds the data, and hand vertex
// data a run of records at a time, as the file lays them out (little-endian, straight from the
// reader's block), so that an output formats or copies a run in one loop and the hand-over costs
// a call per run, never per value. An output checks each float as it takes it
// (TSourceReader::SingleAt): a signalling NaN stops it at that vertex, with everything before it
// kept. The OBJ writer (obj/ObjWriter.h) is the first implementation.
#include <cstdint>
#include <span>
#include <string_view>

#include "stream/SectorTriangle.h"

namespace vantris {

// What a material looks like besides its texture name: its colour, and its texture's filter mode
// (bits 0-7) and addressing in u (bits 8-11) and v (bits 12-15), 0 when the file gives none.
struct TMaterialLook {
    std::uint8_t Colour[4] = {255, 255, 255, 255};
    std::uint32_t TextureFlags = 0;
};

class TSectorOutput {
public:
    virtual ~TSectorOutput() = default;

    // Optional vertex blocks the output takes; the handlers skip the others unread.
    virtual bool TakesColours() const = 0;
    virtual bool TakesNormals() const = 0;

    // A sector Struct with vertices begins, with the counts its head gives.
    virtual void BeginSector(std::int32_t triangleCount, std::int32_t vertexCount) = 0;
    // The sector's prelit colours, 4 bytes (r, g, b, a) a vertex, whole; only when taken, and
    // before the positions they colour.
    virtual void Colours(std::span<const std::uint8_t> rgba) = 0;
    // Runs of the sector's vertices, in order: positions (x, y, z: 12 bytes a vertex), then
    // normals when taken (4 bytes a vertex), then texture coordinates (u, v: 8 bytes a vertex)
    // of the first set, or NoTexCoords for a sector that has none.
    virtual void Positions(const char* records, std::size_t count) = 0;
    // The last position is handed, before anything after the positions is read.
    virtual void EndPositions() {}
    virtual void Normals(const char* records, std::size_t count) = 0;
    virtual void TexCoords(const char* records, std::size_t count) = 0;
    virtual void NoTexCoords(std::size_t count) = 0;
    // The second texture set, after the first, for an output that takes it (8 bytes a vertex).
    virtual bool TakesExtraTexCoords() const { return false; }
    virtual void ExtraTexCoords(const char*, std::size_t) {}
    // The vertices are all handed; the triangle list comes next.
    virtual void EndSectorVertices() = 0;
    // A sector Struct of `vertexCount` vertices ends; 0 for one without vertices, which has had no
    // BeginSector.
    virtual void EndSector(std::int32_t vertexCount) = 0;

    // The faces of the latest sector, mesh by mesh, under the mesh's material.
    virtual void BeginBinMesh() = 0;
    // Mesh `meshNumber` (from 1) of the Bin Mesh uses material `materialIndex`.
    virtual void BeginMesh(std::int32_t meshNumber, std::int32_t materialIndex) = 0;
    // The triangles of the latest sector at `members`, a run of the mesh's faces.
    virtual void Faces(std::span<const TSectorTriangle> triangles,
                       std::span<const std::uint32_t> members) = 0;
    virtual void EndMesh() = 0;

    // The material table, entry by entry.
    virtual void TexturedMaterial(std::int32_t materialNumber, std::string_view textureName,
                                  std::string_view textureExtension) = 0;
    virtual void UntexturedMaterial(std::int32_t materialNumber) = 0;
    // A material's colour and texture sampling, as far as the walk has read them; may come more
    // than once for a material, the latest holding all that is known.
    virtual void MaterialLookOf(std::int32_t, const TMaterialLook&) {}
};

}  // namespace vantris
