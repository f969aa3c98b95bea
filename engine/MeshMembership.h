#pragma once
// Finds the triangles of the latest sector whose three corners all occur in a mesh's index list.
// The answer is the one a scan of the whole list for every corner would give, in triangle order,
// but costs time linear in the mesh and in the triangles it can touch: the index values are
// marked in a table over the 65,536 values a corner can take, and meshes with few indices look triangles up
// instead of testing the whole list.
//
// The lookup files each triangle under its first corner. Should one corner head many triangles
// (a fan's hub, copies of one triangle), it files them again under the corner that the fewest
// triangles share, so a mesh holding a common corner does not visit all its triangles, and
// copies of one triangle are tested once. A small mesh over crowded corners instead searches
// each corner's triangles, sorted by their other two corners, for every pair of its indices.
// Crafted sectors and index lists therefore cost little more than ordinary ones.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "SectorTriangle.h"

namespace vantris {

class TMeshMembership {
public:
    TMeshMembership();

    // Starts a mesh: forget the previous mesh's indices.
    void BeginMesh();
    // Adds indices of the mesh's list, `count` little-endian 32-bit values at `values`; values no
    // corner can take are ignored.
    void AddIndices(const char* values, std::size_t count) {
        // Locals, so that the loop keeps them in registers.
        std::uint8_t* const marks = Marks.get();
        std::uint16_t* const distinct = Distinct.get();
        std::uint32_t distinctCount = DistinctCount;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t value;
            std::memcpy(&value, values + 4 * i, 4);
            if (value > MaxCorner) continue;
            // Without a branch: repeats are common and come in no order a predictor could learn.
            // A mark is a byte set to a constant, so repeats do not wait on one another as the
            // read-modify-write of a shared bitmap word would.
            distinct[distinctCount] = static_cast<std::uint16_t>(value);
            distinctCount += marks[value] == 0;
            marks[value] = 1;
        }
        DistinctCount = distinctCount;
    }
    // Positions in `triangles` of the members of the current mesh, in list order. `generation`
    // changes whenever the triangle list does, so the lookups are rebuilt only then.
    std::span<const std::uint32_t> Members(const std::vector<TSectorTriangle>& triangles,
                                           std::uint64_t generation);

private:
    static constexpr std::uint32_t MaxCorner = 0xFFFF;

    // Triangles with the same key corner and the same other two corners, in list order: one test
    // settles them all.
    struct TRun {
        std::uint16_t Other1;
        std::uint16_t Other2;
        std::uint32_t First;  // into RunPositions; the run ends where the next one starts
    };

    bool Holds(std::int32_t corner) const {
        const auto value = static_cast<std::uint32_t>(corner);
        return value <= MaxCorner && Marks[value] != 0;
    }
    bool HoldsCorner(std::uint32_t value) const { return Marks[value] != 0; }
    void ScanAll(const std::vector<TSectorTriangle>& triangles) { ScanSpan(triangles, 0, triangles.size()); }
    void ScanSpan(const std::vector<TSectorTriangle>& triangles, std::size_t first, std::size_t end);
    void BuildHeadedSpans(const std::vector<TSectorTriangle>& triangles);
    void BuildKeyLookup(const std::vector<TSectorTriangle>& triangles);
    void LookUpByKey();
    void LookUpPairs();
    void PutInListOrder();

    std::unique_ptr<std::uint8_t[]> Marks;  // one byte per index value, 1 for the current mesh's
    // The set bits, to clear them in time linear in the mesh; one spare slot takes the store of a
    // repeat once every value is marked.
    std::unique_ptr<std::uint16_t[]> Distinct;
    std::uint32_t DistinctCount = 0;
    std::vector<std::uint32_t> Found;  // members in Found[0 .. FoundCount); sized for every triangle
    std::size_t FoundCount = 0;
    std::vector<std::uint64_t> FoundBits;  // positions of Found as bits, to order them in one pass

    // The first and the last position of the triangles that each corner value heads (is the
    // first corner of): a mesh's members all lie between the earliest and the latest positions
    // of its indices, and in an ordinary level that span is little more than the mesh's own
    // triangles, which are then found by one scan in list order.
    std::vector<std::uint32_t> FirstHeaded;  // NoTriangle for a value that heads none
    std::vector<std::uint32_t> LastHeaded;
    std::size_t HeadedUsed = 0;  // entries the latest build set
    bool SpanCornersInRange = false;  // every corner of the latest build's list is below 65536
    std::uint64_t HeadedGeneration = 0;
    bool HeadedBuilt = false;

    // Runs grouped by key corner: Runs[RunStart[v] .. RunStart[v + 1]) for v up to LargestCorner,
    // then one closing run. A group of more than a few triangles is sorted by the other two
    // corners. Triangles with a corner outside 0..65535 belong to no mesh and are
    // left out.
    std::vector<std::uint32_t> CornerUses;  // triangles that have each value as a corner
    std::vector<std::uint32_t> RunStart;  // spans every corner value and one past
    std::size_t RunStartUsed = 0;         // entries the latest build set
    std::vector<TRun> Runs;
    std::vector<std::uint32_t> RunPositions;
    std::vector<std::uint64_t> Keyed;  // working memory of the build: each triangle's key first,
    std::vector<std::uint64_t> Filed;  // then the entries of each key's group
    std::uint32_t LargestCorner = 0;
    bool GroupsSorted = false;  // filed under least-shared corners, larger groups sorted
    std::uint64_t KeyGeneration = 0;
    bool KeyLookupBuilt = false;
};

}  // namespace vantris
