#pragma once
// Finds the triangles of the latest sector whose three corners all occur in a mesh's index list,
// in triangle order, at a cost that follows the mesh rather than the sector: a scan of the
// mesh's span, or groups by least-shared corner for a span too long (crafted lists). How and
// why, with the bounds and the memory: docs/developing.md, "Mesh membership".
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "stream/SectorTriangle.h"

namespace vantris {

class TMeshMembership {
public:
    TMeshMembership();

    // Starts a mesh: forget the previous mesh's indices.
    void BeginMesh();
    // Adds indices of the mesh's list, `count` little-endian 32-bit values at `values`; values no
    // corner can take are ignored.
    void AddIndices(const char* values, std::size_t count) {
        // Each value adds at most one distinct entry, and a repeat stores into the slot after them.
        const std::size_t needed = std::min<std::size_t>(DistinctCount + count, MaxCorner + 1) + 1;
        if (Distinct.size() < needed) GrowDistinct(needed);
        // Locals, so that the loop keeps them in registers.
        std::uint8_t* const marks = Marks.get();
        std::uint16_t* const distinct = Distinct.data();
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
    // Calls each(position) for every member of the current mesh, in list order. `generation`
    // changes whenever the triangle list does, so the spans, the groups and what was taken out
    // are reset only then.
    template <typename TEach>
    void ForEachMember(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation,
                       TEach&& each) {
        Visit<THanding::EveryMesh>(triangles, generation, each);
    }
    // As ForEachMember, taking each member out as it is handed over: every triangle of the list
    // is handed once, to the first mesh that holds it.
    template <typename TEach>
    void ForEachMemberOnce(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation,
                           TEach&& each) {
        Visit<THanding::FirstMesh>(triangles, generation, each);
    }
    // As ForEachMember, taking a member out when a second mesh holds it: every triangle of the
    // list is handed to at most its first two meshes, enough to tell one mesh from several.
    template <typename TEach>
    void ForEachMemberTwiceAtMost(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation,
                                  TEach&& each) {
        Visit<THanding::FirstTwoMeshes>(triangles, generation, each);
    }

    // Takes the triangle at `position`, a member of the current mesh, out of every later mesh of
    // the same triangle list.
    void TakeOut(std::uint32_t position) {
        TakenOut[position >> 6] |= std::uint64_t{1} << (position & 63);
        AnyTakenOut = true;
    }

private:
    static constexpr std::uint32_t MaxCorner = 0xFFFF;

    bool IsTakenOut(std::uint32_t position) const { return (TakenOut[position >> 6] >> (position & 63)) & 1; }

    enum class THanding { EveryMesh, FirstMesh, FirstTwoMeshes };

    // Whether the member at `position`, not taken out, is taken out as it is handed over.
    template <THanding Handing>
    bool TakesOut(std::uint32_t position) {
        if constexpr (Handing == THanding::FirstMesh) return true;
        if constexpr (Handing == THanding::FirstTwoMeshes) {
            const std::uint64_t bit = std::uint64_t{1} << (position & 63);
            if (HandedOnce[position >> 6] & bit) return true;
            HandedOnce[position >> 6] |= bit;
        }
        return false;
    }

    template <THanding Handing, typename TEach>
    void Visit(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation, TEach& each) {
        constexpr bool TakesMembersOut = Handing != THanding::EveryMesh;
        TFound found;
        Find(triangles, generation, found);
        if (Handing == THanding::FirstTwoMeshes && HandedOnce.size() < TakenOut.size())
            HandedOnce.assign(TakenOut.size(), 0);
        if (found.Way == TWay::ScanSpan) {
            const std::uint8_t* const marks = Marks.get();
            if (TakesMembersOut || AnyTakenOut) {
                // One load of the member's word tests it and takes it out.
                std::uint64_t* const taken = TakenOut.data();
                for (std::uint32_t i = found.First; i <= found.Last; ++i) {
                    const TSectorTriangle& triangle = triangles[i];
                    if (!(marks[triangle.A] & marks[triangle.B] & marks[triangle.C])) continue;
                    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
                    const std::uint64_t word = taken[i >> 6];
                    if (word & bit) continue;
                    if (TakesOut<Handing>(i)) {
                        taken[i >> 6] = word | bit;
                        AnyTakenOut = true;
                    }
                    each(i);
                }
            } else {
                for (std::uint32_t i = found.First; i <= found.Last; ++i) {
                    const TSectorTriangle& triangle = triangles[i];
                    if (marks[triangle.A] & marks[triangle.B] & marks[triangle.C]) each(i);
                }
            }
        } else if (found.Way == TWay::Listed) {
            // Found in the groups, which pass what was taken out.
            for (std::size_t k = 0; k < ListedCount; ++k) {
                if (TakesOut<Handing>(Listed[k])) TakeOut(Listed[k]);
                each(Listed[k]);
            }
        } else if (found.Way == TWay::Bitmap) {
            const std::size_t words = (found.Last - found.First) / 64 + 1;
            for (std::size_t w = 0; w < words; ++w) {
                std::uint64_t word = FoundBits[w];
                FoundBits[w] = 0;
                for (; word != 0; word &= word - 1) {
                    const auto position =
                        found.First +
                        static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
                    if (TakesOut<Handing>(position)) TakeOut(position);
                    each(position);
                }
            }
        }
    }
    // The first entry of Filed at or after `entry` whose triangle is not taken out (Filed.size()
    // when none is); entries taken out that it meets are linked past for the lookups after it.
    std::size_t LiveEntry(std::size_t entry);
    // The first position at or after `position` not taken out; NoTriangle-like (past the list)
    // when there is none.
    std::uint32_t FirstLiveFrom(std::uint32_t position);

    enum class TWay { None, ScanSpan, Listed, Bitmap };
    struct TFound {
        TWay Way = TWay::None;
        std::uint32_t First = 0;  // the span: the only positions a member can have
        std::uint32_t Last = 0;
    };

    // Into `found`, not returned: a returned TFound came back through a store and a wider load
    // that the processor cannot forward, a stall per mesh (copies of a triangle in millions).
    void Find(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation, TFound& found);
    void GrowDistinct(std::size_t needed);
    void BuildSpans(const std::vector<TSectorTriangle>& triangles);
    void BuildGroups(const std::vector<TSectorTriangle>& triangles);
    // Finds the members in the groups of the mesh's indices; false when they are in the bitmap.
    bool LookUpGroups(std::uint32_t spanFirst, std::uint32_t spanLast);

    std::unique_ptr<std::uint8_t[]> Marks;  // one byte per index value, 1 if marked
    // The marked values, to clear them in time linear in the mesh; one spare slot takes the store
    // of a repeat once every value is marked.
    std::vector<std::uint16_t> Distinct;  // grows with the meshes, to one more than the values
    std::uint32_t DistinctCount = 0;

    // Members found in groups, before they are put in list order: a short sorted list while they
    // are fewer than the span's words, the span's bitmap beyond that.
    std::vector<std::uint32_t> Listed;
    std::size_t ListedCount = 0;
    std::vector<std::uint64_t> FoundBits;

    // The first and the last position of the triangles that each corner value heads (is the
    // first corner of), for the values up to the largest head seen; these tables and the groups'
    // grow to the largest sector's corners, so a small world takes small tables.
    std::vector<std::uint32_t> FirstHeaded;  // NoTriangle for a value that heads none
    std::vector<std::uint32_t> LastHeaded;
    std::size_t HeadedUsed = 0;         // entries the latest build set
    std::size_t ScannedThisSector = 0;  // triangles of long spans scanned before the groups
    std::uint64_t SpansGeneration = 0;
    bool SpansBuilt = false;

    // Group of value v: Filed[GroupStart[v] .. GroupStart[v + 1]), each entry the two corners
    // besides v (the second in the high half) above the triangle's position; sorted when a mesh
    // may search it.
    std::vector<std::uint32_t> CornerUses;  // triangles that have each value as a corner
    std::vector<std::uint32_t> GroupStart;
    std::size_t GroupStartUsed = 0;  // entries the latest build set
    std::vector<std::uint64_t> Filed;
    // Per entry of Filed and one past them: itself, or an entry after it with none live between.
    std::vector<std::uint32_t> NextLive;
    std::vector<std::uint64_t> SortScratch;
    std::uint32_t LargestCorner = 0;
    std::uint64_t GroupsGeneration = 0;
    bool GroupsBuilt = false;

    // One bit per triangle of the list, set when it was taken out; and, for the handing to the
    // first two meshes, set when it was handed once.
    std::vector<std::uint64_t> TakenOut;
    std::vector<std::uint64_t> HandedOnce;
    // Per word of TakenOut and one past them: itself, or a later word with none but full words
    // between; made when a long span first asks (FirstLiveFrom).
    std::vector<std::uint32_t> NextLiveWord;
    bool LiveWordsReady = false;
    bool AnyTakenOut = false;  // of the current list: until then a scan need not look
};

}  // namespace vantris
