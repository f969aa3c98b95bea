#pragma once
// The running state of one conversion, shared by the chunk walk and the three chunk handlers.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "MeshMembership.h"
#include "SectorTriangle.h"

namespace vantris {

// Materials of an ordinary level; the texture-name table takes any number.
inline constexpr int MaxMaterials = 600;

struct TConversionState {
    std::uint32_t ChunkType = 0;
    std::uint32_t ChunkSize = 0;
    bool SectorPending = false;
    bool MaterialPending = false;
    std::int32_t MaterialNumber = -1;
    // The names by material number, numbers increasing (a run's numbers only grow). Numbers
    // without a name, or with an empty one, take no entry, so the table grows with the names the
    // file holds rather than with its Material headers; a deque, so it never holds twice its need.
    std::deque<std::pair<std::int32_t, std::string>> TextureNames;
    std::int32_t SectorCount = 0;
    std::int32_t VertexTotal = 0;
    std::int32_t SectorTriangleCount = 0;
    std::int32_t SectorVertexCount = 0;
    std::vector<TSectorTriangle> Triangles;
    // Entries of the World's Material List, as the structured reading counts them.
    std::int32_t ListedMaterials = 0;
    // Lines written so far, for the run's summary; counted per mesh and per entry, not per line.
    std::uint64_t FaceLinesWritten = 0;
    std::uint64_t MtlEntriesWritten = 0;
    // Changes whenever Triangles is replaced, so derived lookups know when to rebuild.
    std::uint64_t TrianglesGeneration = 0;
    // Working memory of the Bin Mesh handler, kept so that meshes allocate nothing.
    TMeshMembership Membership;

    // The name of a material, empty for a number that never received one.
    const std::string& TextureName(std::int32_t materialNumber) const {
        static const std::string none;
        const auto found =
            std::lower_bound(TextureNames.begin(), TextureNames.end(), materialNumber,
                             [](const auto& entry, std::int32_t number) { return entry.first < number; });
        return found != TextureNames.end() && found->first == materialNumber ? found->second : none;
    }
    void SetTextureName(std::int32_t materialNumber, std::string name) {
        if (!TextureNames.empty() && TextureNames.back().first == materialNumber) TextureNames.pop_back();
        if (materialNumber >= 0 && !name.empty()) TextureNames.emplace_back(materialNumber, std::move(name));
    }
};

}  // namespace vantris
