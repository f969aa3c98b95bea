#pragma once
// Finds the triangles of the latest sector whose three corners all occur in a mesh's index list.
// The answer is the one a scan of the whole list for every corner would give, in triangle order,
// but costs time linear in the mesh and in the triangles it can touch: the index values form a
// bitmap over the 65,536 values a corner can take, and meshes with few indices look triangles up
// by corner instead of testing the whole list.
#include <cstdint>
#include <span>
#include <vector>

#include "SectorTriangle.h"

namespace vantris {

class TMeshMembership {
public:
    TMeshMembership();

    // Starts a mesh: forget the previous mesh's indices.
    void BeginMesh();
    // Adds one index of the mesh's list; values no corner can take are ignored.
    void AddIndex(std::int32_t index) {
        if (index < 0 || index > 0xFFFF) return;
        const auto value = static_cast<std::uint32_t>(index);
        std::uint64_t& word = Bits[value >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (value & 63);
        if (word & bit) return;
        word |= bit;
        Distinct.push_back(static_cast<std::uint16_t>(value));
    }
    // Positions in `triangles` of the members of the current mesh, in list order. `generation`
    // changes whenever the triangle list does, so the corner lookup is rebuilt only then.
    std::span<const std::uint32_t> Members(const std::vector<TSectorTriangle>& triangles,
                                           std::uint64_t generation);

private:
    bool Holds(std::int32_t corner) const {
        const auto value = static_cast<std::uint32_t>(corner);
        return value <= 0xFFFF && ((Bits[value >> 6] >> (value & 63)) & 1) != 0;
    }
    void ScanAll(const std::vector<TSectorTriangle>& triangles);
    void BuildCornerLookup(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation);

    std::vector<std::uint64_t> Bits;        // one bit per index value of the current mesh
    std::vector<std::uint16_t> Distinct;    // the set bits, to clear them in time linear in the mesh
    std::vector<std::uint32_t> Found;

    // Triangles grouped by their first corner: FirstCornerStart[v] .. FirstCornerStart[v + 1].
    std::vector<std::uint32_t> FirstCornerStart;
    std::vector<std::uint32_t> ByFirstCorner;
    std::uint64_t LookupGeneration = 0;
    bool LookupBuilt = false;
};

}  // namespace vantris
