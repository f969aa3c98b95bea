#include "MeshMembership.h"

#include <algorithm>

namespace vantris {

namespace {
constexpr std::size_t CornerValues = 0x10000;
// Below this many triangles a plain scan is cheaper than any lookup.
constexpr std::size_t SmallSector = 256;
}  // namespace

TMeshMembership::TMeshMembership() : Bits(CornerValues / 64, 0) {}

void TMeshMembership::BeginMesh() {
    for (std::uint16_t value : Distinct) Bits[value >> 6] = 0;
    Distinct.clear();
}

void TMeshMembership::ScanAll(const std::vector<TSectorTriangle>& triangles) {
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const TSectorTriangle& triangle = triangles[i];
        if (Holds(triangle.A) && Holds(triangle.B) && Holds(triangle.C))
            Found.push_back(static_cast<std::uint32_t>(i));
    }
}

void TMeshMembership::BuildCornerLookup(const std::vector<TSectorTriangle>& triangles,
                                        std::uint64_t generation) {
    FirstCornerStart.assign(CornerValues + 1, 0);
    for (const TSectorTriangle& triangle : triangles) ++FirstCornerStart[static_cast<std::size_t>(triangle.A) + 1];
    for (std::size_t v = 0; v < CornerValues; ++v) FirstCornerStart[v + 1] += FirstCornerStart[v];
    ByFirstCorner.resize(triangles.size());
    std::vector<std::uint32_t> next(FirstCornerStart.begin(), FirstCornerStart.end() - 1);
    for (std::size_t i = 0; i < triangles.size(); ++i)
        ByFirstCorner[next[static_cast<std::size_t>(triangles[i].A)]++] = static_cast<std::uint32_t>(i);
    LookupGeneration = generation;
    LookupBuilt = true;
}

std::span<const std::uint32_t> TMeshMembership::Members(const std::vector<TSectorTriangle>& triangles,
                                                        std::uint64_t generation) {
    Found.clear();
    if (Distinct.empty() || triangles.empty()) return {};
    // A mesh holding a sizeable share of the corner values touches most triangles anyway.
    if (triangles.size() < SmallSector || Distinct.size() * 8 >= triangles.size()) {
        ScanAll(triangles);
        return Found;
    }
    if (!LookupBuilt || LookupGeneration != generation) BuildCornerLookup(triangles, generation);
    std::size_t candidates = 0;
    for (std::uint16_t value : Distinct) candidates += FirstCornerStart[value + 1u] - FirstCornerStart[value];
    if (candidates * 4 >= triangles.size()) {
        ScanAll(triangles);
        return Found;
    }
    for (std::uint16_t value : Distinct) {
        for (std::uint32_t k = FirstCornerStart[value]; k < FirstCornerStart[value + 1u]; ++k) {
            const std::uint32_t i = ByFirstCorner[k];
            if (Holds(triangles[i].B) && Holds(triangles[i].C)) Found.push_back(i);
        }
    }
    std::sort(Found.begin(), Found.end());
    return Found;
}

}  // namespace vantris
