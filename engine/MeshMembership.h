#pragma once
// Finds the triangles of the latest sector whose three corners all occur in a mesh's index list,
// in triangle order: the answer a scan of the whole list would give for every mesh, at a cost
// that follows the mesh rather than the sector. A mesh's index values are marked in a table over
// the 65,536 values a corner can take; then one of two ways finds its members:
//
// - Scan of the mesh's span. Every member's first corner is one of the mesh's indices, so the
//   members lie between the first and the last triangle that its indices head. In the levels
//   of the game (and any level whose meshes follow its triangle list) that span is little more
//   than the mesh's own triangles: it is scanned in list order while it holds at most
//   SpanPerIndex triangles per distinct index, so a scan costs at most that many steps an index.
// - Groups by least-shared corner, for meshes whose span is longer (indices spread over the
//   list, one index heading a fan, crafted lists). Each triangle is filed once, under the corner
//   that the fewest triangles share; copies of a triangle form one run. A mesh visits only the
//   groups of its own indices, and a group that holds more than PairSearchCost runs for each
//   pair of the mesh's indices is searched pair by pair instead of read through. A mesh of m
//   distinct indices thus visits at most m groups, each at the cost of the smaller of its runs
//   and m² binary searches: a fan's hub, copies of one triangle or corners shared by thousands
//   of triangles do not make every mesh read them all.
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
    // changes whenever the triangle list does, so the spans and groups are rebuilt only then.
    std::span<const std::uint32_t> Members(const std::vector<TSectorTriangle>& triangles,
                                           std::uint64_t generation);

private:
    static constexpr std::uint32_t MaxCorner = 0xFFFF;
    // One slot past the corner values: corners outside them are read there, never marked.
    static constexpr std::uint32_t OutOfRange = MaxCorner + 1;

    // Triangles of one group with the same other two corners, in list order: one test settles
    // them all.
    struct TRun {
        std::uint32_t Pair;   // the two corners besides the group's, the second in the high half
        std::uint32_t First;  // into RunPositions; the run ends where the next one starts
    };

    static std::uint32_t Slot(std::int32_t corner) {
        const auto value = static_cast<std::uint32_t>(corner);
        return value < OutOfRange ? value : OutOfRange;
    }
    bool Holds(std::int32_t corner) const { return Marks[Slot(corner)] != 0; }
    void BuildSpans(const std::vector<TSectorTriangle>& triangles);
    void ScanSpan(const std::vector<TSectorTriangle>& triangles, std::size_t first, std::size_t end);
    void BuildGroups(const std::vector<TSectorTriangle>& triangles);
    void LookUpGroups();
    void PutInListOrder(std::uint32_t first, std::uint32_t last);

    std::unique_ptr<std::uint8_t[]> Marks;  // one byte per index value and OutOfRange, 1 if marked
    // The marked values, to clear them in time linear in the mesh; one spare slot takes the store
    // of a repeat once every value is marked.
    std::unique_ptr<std::uint16_t[]> Distinct;
    std::uint32_t DistinctCount = 0;
    std::vector<std::uint32_t> Found;  // members in Found[0 .. FoundCount); sized for every triangle
    std::size_t FoundCount = 0;
    std::vector<std::uint64_t> FoundBits;  // positions of Found as bits, to order them in one pass

    // The first and the last position of the triangles that each corner value heads (is the
    // first corner of); triangles headed outside the corner values are filed under OutOfRange.
    std::vector<std::uint32_t> FirstHeaded;  // NoTriangle for a value that heads none
    std::vector<std::uint32_t> LastHeaded;
    std::size_t HeadedUsed = 0;  // entries the latest build set
    std::uint64_t SpansGeneration = 0;
    bool SpansBuilt = false;

    // Group of value v: Runs[RunStart[v] .. RunStart[v + 1]), sorted by Pair when it may be
    // searched, for v up to
    // LargestCorner; Runs ends with one closing run. Triangles with a corner outside the values
    // belong to no mesh and are left out.
    std::vector<std::uint32_t> CornerUses;  // triangles that have each value as a corner
    std::vector<std::uint32_t> RunStart;
    std::size_t RunStartUsed = 0;  // entries the latest build set
    std::vector<TRun> Runs;
    std::vector<std::uint32_t> RunPositions;
    std::vector<std::uint64_t> Filed;  // working memory of the build: Pair above position
    std::vector<std::uint16_t> KeyOf;  // working memory of the build: each triangle's group
    std::vector<std::uint64_t> SortScratch;
    std::uint32_t LargestCorner = 0;
    std::uint64_t GroupsGeneration = 0;
    bool GroupsBuilt = false;
};

}  // namespace vantris
