#pragma once
// The latest sector's triangle list, which its Struct leaves for the Bin Mesh that follows, and
// the Bin Mesh handler's working memory: kept from sector to sector, so meshes allocate nothing.
#include <cstdint>
#include <vector>

#include "handlers/MeshMembership.h"
#include "handlers/SectorTriangle.h"

namespace vantris {

struct TSectorScratch {
    std::vector<TSectorTriangle> Triangles;
    // Changes whenever Triangles is replaced, so derived lookups know when to rebuild.
    std::uint64_t TrianglesGeneration = 0;
    // The generation whose face numbers the writer has prepared.
    std::uint64_t FaceNumbersGeneration = 0;
    TMeshMembership Membership;
};

}  // namespace vantris
