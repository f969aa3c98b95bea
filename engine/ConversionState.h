#pragma once
// The running state of one conversion, shared by the chunk walk and the three chunk handlers.
#include <cstdint>
#include <string>
#include <vector>

#include "MeshMembership.h"
#include "SectorTriangle.h"

namespace vantris {

// Initial capacity of the texture-name table; later material numbers make it grow.
inline constexpr int MaxMaterials = 600;

struct TConversionState {
    std::uint32_t ChunkType = 0;
    std::uint32_t ChunkSize = 0;
    bool SectorPending = false;
    bool MaterialPending = false;
    std::int32_t MaterialNumber = -1;
    std::vector<std::string> TextureNames = std::vector<std::string>(MaxMaterials);
    std::int32_t SectorCount = 0;
    std::int32_t VertexTotal = 0;
    std::int32_t SectorTriangleCount = 0;
    std::int32_t SectorVertexCount = 0;
    std::vector<TSectorTriangle> Triangles;
    // Lines written so far, for the run's summary; counted per mesh and per entry, not per line.
    std::uint64_t FaceLinesWritten = 0;
    std::uint64_t MtlEntriesWritten = 0;
    // Changes whenever Triangles is replaced, so derived lookups know when to rebuild.
    std::uint64_t TrianglesGeneration = 0;
    // The generation whose face numbers the writer has prepared.
    std::uint64_t FaceNumbersGeneration = 0;
    // Working memory of the Bin Mesh handler, kept so that meshes allocate nothing.
    TMeshMembership Membership;

    // The name of a material, empty for a number that never received one.
    const std::string& TextureName(std::int32_t materialNumber) const {
        static const std::string none;
        if (materialNumber < 0 || static_cast<std::size_t>(materialNumber) >= TextureNames.size())
            return none;
        return TextureNames[static_cast<std::size_t>(materialNumber)];
    }
};

}  // namespace vantris
