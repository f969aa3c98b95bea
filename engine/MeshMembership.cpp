#include "MeshMembership.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vantris {

namespace {
constexpr std::size_t CornerValues = 0x10000;
// Past this many marks, clearing the whole table is quicker than clearing them one by one.
constexpr std::size_t ClearAllAbove = CornerValues / 16;
// Below this many triangles a plain scan is cheaper than any lookup.
constexpr std::size_t SmallSector = 256;
// Up to this many members a sort orders them faster than a pass over their bitmap.
constexpr std::size_t SortedMembers = 64;
// Key groups up to this size keep copies of a triangle apart: testing them costs little.
constexpr std::size_t SmallGroup = 8;
// A mesh's span of the list is scanned while it holds at most this many triangles per index.
constexpr std::size_t SpanPerIndex = 8;
constexpr std::uint32_t NoTriangle = 0xFFFFFFFF;
// Filed under first corners, no group may hold more triangles than this.
constexpr std::uint32_t CrowdedGroup = 64;

bool CornersInRange(const TSectorTriangle& triangle) {
    return (static_cast<std::uint32_t>(triangle.A) | static_cast<std::uint32_t>(triangle.B) |
            static_cast<std::uint32_t>(triangle.C)) <= 0xFFFF;
}


// The key of `triangle`: its corner that the fewest triangles share, the earliest of equals, and
// the other two corners in their order, 16 bits each from the lowest. Selects instead of
// branches: which corner wins follows no pattern.
std::uint64_t KeyFirst(const TSectorTriangle& triangle, const std::uint32_t* uses) {
    const auto a = static_cast<std::uint64_t>(triangle.A);
    const auto b = static_cast<std::uint64_t>(triangle.B);
    const auto c = static_cast<std::uint64_t>(triangle.C);
    const std::uint32_t usesA = uses[a], usesB = uses[b], usesC = uses[c];
    const bool takeB = usesB < usesA;
    const std::uint32_t least = takeB ? usesB : usesA;
    const bool takeC = usesC < least;
    const std::uint64_t keyed = takeB ? (b | a << 16 | c << 32) : (a | b << 16 | c << 32);
    return takeC ? (c | a << 16 | b << 32) : keyed;
}

// The two corners besides the key as a group sorts them.
std::uint32_t PairOf(std::uint32_t other1, std::uint32_t other2) { return other1 | other2 << 16; }

}  // namespace

TMeshMembership::TMeshMembership()
    : Marks(new std::uint8_t[CornerValues]()),
      Distinct(new std::uint16_t[CornerValues + 1]),
      FirstHeaded(CornerValues, NoTriangle),
      LastHeaded(CornerValues, 0),
      RunStart(CornerValues + 2, 0) {}

void TMeshMembership::BeginMesh() {
    if (DistinctCount > ClearAllAbove) {
        std::fill(Marks.get(), Marks.get() + CornerValues, 0);
    } else {
        for (std::size_t i = 0; i < DistinctCount; ++i) Marks[Distinct[i]] = 0;
    }
    DistinctCount = 0;
}

void TMeshMembership::ScanSpan(const std::vector<TSectorTriangle>& triangles, std::size_t first, std::size_t end) {
    std::uint32_t* out = Found.data();
    const std::uint8_t* const marks = Marks.get();
    if (SpanCornersInRange) {
        // Every corner indexes the marks directly.
        for (std::size_t i = first; i < end; ++i) {
            const TSectorTriangle& triangle = triangles[i];
            *out = static_cast<std::uint32_t>(i);
            out += marks[static_cast<std::uint32_t>(triangle.A)] & marks[static_cast<std::uint32_t>(triangle.B)] &
                   marks[static_cast<std::uint32_t>(triangle.C)];
        }
    } else {
        for (std::size_t i = first; i < end; ++i) {
            const TSectorTriangle& triangle = triangles[i];
            *out = static_cast<std::uint32_t>(i);
            out += Holds(triangle.A) & Holds(triangle.B) & Holds(triangle.C);
        }
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

void TMeshMembership::BuildHeadedSpans(const std::vector<TSectorTriangle>& triangles) {
    std::fill_n(FirstHeaded.begin(), HeadedUsed, NoTriangle);
    std::fill_n(LastHeaded.begin(), HeadedUsed, 0);
    // Plain stores in both directions: the last one to land is the latest, then the earliest.
    // Corners read from a file are 16-bit, so the first pass files them all as it checks that.
    std::uint32_t corners = 0;
    std::uint32_t largestHead = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const auto head = static_cast<std::uint32_t>(triangles[i].A);
        corners |= head | static_cast<std::uint32_t>(triangles[i].B) | static_cast<std::uint32_t>(triangles[i].C);
        largestHead = std::max(largestHead, head);
        LastHeaded[head & MaxCorner] = static_cast<std::uint32_t>(i);
    }
    SpanCornersInRange = corners <= MaxCorner;
    if (SpanCornersInRange) {
        for (std::size_t i = triangles.size(); i-- > 0;)
            FirstHeaded[static_cast<std::uint32_t>(triangles[i].A)] = static_cast<std::uint32_t>(i);
        HeadedUsed = triangles.empty() ? 0 : std::size_t{largestHead} + 1;
        return;
    }
    std::fill_n(LastHeaded.begin(), LastHeaded.size(), 0);
    // A triangle with a corner outside 0..65535 belongs to no mesh and heads no span.
    largestHead = 0;
    bool anyFiled = false;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!CornersInRange(triangles[i])) continue;
        const auto head = static_cast<std::uint32_t>(triangles[i].A);
        LastHeaded[head] = static_cast<std::uint32_t>(i);
        largestHead = std::max(largestHead, head);
        anyFiled = true;
    }
    for (std::size_t i = triangles.size(); i-- > 0;) {
        if (!CornersInRange(triangles[i])) continue;
        FirstHeaded[static_cast<std::uint32_t>(triangles[i].A)] = static_cast<std::uint32_t>(i);
    }
    HeadedUsed = anyFiled ? std::size_t{largestHead} + 1 : 0;
}

void TMeshMembership::BuildKeyLookup(const std::vector<TSectorTriangle>& triangles) {
    // First every triangle under its first corner, one run each: cheap, and enough while no
    // corner heads many triangles. A triangle with a corner outside 0..65535 belongs to no mesh
    // and is not filed. The table spans every corner value; only the part the previous build
    // used needs clearing.
    std::fill_n(RunStart.begin(), RunStartUsed, 0);
    std::uint32_t largest = 0;
    std::size_t filed = 0;
    for (const TSectorTriangle& triangle : triangles) {
        if (!CornersInRange(triangle)) [[unlikely]] continue;
        const auto a = static_cast<std::uint32_t>(triangle.A);
        largest = std::max(largest, std::max(a, std::max(static_cast<std::uint32_t>(triangle.B),
                                                         static_cast<std::uint32_t>(triangle.C))));
        ++RunStart[a + 1];
        ++filed;
    }
    const bool allInRange = filed == triangles.size();
    const auto filable = [&](const TSectorTriangle& triangle) { return allInRange || CornersInRange(triangle); };
    LargestCorner = largest;
    const std::size_t values = std::size_t{largest} + 1;
    RunStartUsed = values + 1;

    std::uint32_t largestGroup = 0;
    for (std::size_t v = 0; v < values; ++v) {
        largestGroup = std::max(largestGroup, RunStart[v + 1]);
        RunStart[v + 1] += RunStart[v];
    }
    Runs.resize(filed + 1);
    RunPositions.resize(filed);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!filable(triangles[i])) [[unlikely]] continue;
        const std::uint32_t slot = RunStart[static_cast<std::size_t>(triangles[i].A)]++;
        Runs[slot] = {static_cast<std::uint16_t>(triangles[i].B), static_cast<std::uint16_t>(triangles[i].C), slot};
        RunPositions[slot] = static_cast<std::uint32_t>(i);
    }
    // Filing moved each start to the next group's start.
    for (std::size_t v = values; v > 0; --v) RunStart[v] = RunStart[v - 1];
    RunStart[0] = 0;
    Runs[filed] = {0, 0, static_cast<std::uint32_t>(filed)};
    GroupsSorted = false;
    if (largestGroup <= CrowdedGroup) return;

    // A crowded corner: file again, under least-shared corners, with copies of a triangle
    // joined and the larger groups sorted.
    CornerUses.assign(values, 0);
    for (const TSectorTriangle& triangle : triangles) {
        if (!filable(triangle)) continue;
        ++CornerUses[static_cast<std::size_t>(triangle.A)];
        ++CornerUses[static_cast<std::size_t>(triangle.B)];
        ++CornerUses[static_cast<std::size_t>(triangle.C)];
    }

    // Entries by key, each the other two corners above the position: sorting a group brings
    // copies of a triangle together and keeps them in list order.
    std::fill_n(RunStart.begin(), values + 1, 0);
    Keyed.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!filable(triangles[i])) continue;
        Keyed[i] = KeyFirst(triangles[i], CornerUses.data());
        ++RunStart[(Keyed[i] & 0xFFFF) + 1];
    }
    for (std::size_t v = 0; v < values; ++v) RunStart[v + 1] += RunStart[v];
    Filed.resize(filed);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!filable(triangles[i])) continue;
        Filed[RunStart[Keyed[i] & 0xFFFF]++] = (Keyed[i] >> 16) << 32 | i;
    }
    // Filing moved each start to the next group's start.
    for (std::size_t v = values; v > 0; --v) RunStart[v] = RunStart[v - 1];
    RunStart[0] = 0;

    // Copies of a triangle share a run; in small groups they cost little, so only larger groups
    // are sorted to find them.
    Runs.resize(filed + 1);
    RunPositions.resize(filed);
    std::uint32_t runCount = 0;
    std::size_t entryBegin = 0;
    for (std::size_t v = 0; v < values; ++v) {
        const std::size_t entryEnd = RunStart[v + 1];
        RunStart[v] = runCount;
        const bool sorted = entryEnd - entryBegin > SmallGroup;
        if (sorted) std::sort(Filed.data() + entryBegin, Filed.data() + entryEnd);
        for (std::size_t e = entryBegin; e < entryEnd; ++e) {
            const std::uint64_t entry = Filed[e];
            RunPositions[e] = static_cast<std::uint32_t>(entry);
            if (!sorted || e == entryBegin || (entry >> 32) != (Filed[e - 1] >> 32))
                Runs[runCount++] = {static_cast<std::uint16_t>(entry >> 32), static_cast<std::uint16_t>(entry >> 48),
                                    static_cast<std::uint32_t>(e)};
        }
        entryBegin = entryEnd;
    }
    RunStart[values] = runCount;
    Runs[runCount] = {0, 0, static_cast<std::uint32_t>(filed)};
    GroupsSorted = true;
}

void TMeshMembership::LookUpByKey() {
    std::uint32_t* out = Found.data();
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value > LargestCorner) continue;
        for (std::uint32_t r = RunStart[value]; r < RunStart[value + 1]; ++r) {
            const TRun& run = Runs[r];
            if (!HoldsCorner(run.Other1) || !HoldsCorner(run.Other2)) continue;
            for (std::uint32_t p = run.First; p < Runs[r + 1].First; ++p) *out++ = RunPositions[p];
        }
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

// For each index as key, the runs whose other two corners are a pair of the mesh's indices. A
// sorted group is searched for each pair; a small group, unsorted, is read through.
void TMeshMembership::LookUpPairs() {
    std::uint32_t* out = Found.data();
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value > LargestCorner) continue;
        const TRun* const first = Runs.data() + RunStart[value];
        const TRun* const last = Runs.data() + RunStart[value + 1];
        const auto emit = [&](const TRun& run) {
            for (std::uint32_t p = run.First; p < (&run + 1)->First; ++p) *out++ = RunPositions[p];
        };
        // The closing run of one group is the first of the next, or the final one.
        if (last->First - first->First <= SmallGroup) {
            for (const TRun* run = first; run != last; ++run)
                if (HoldsCorner(run->Other1) && HoldsCorner(run->Other2)) emit(*run);
            continue;
        }
        for (std::size_t a = 0; a < DistinctCount; ++a)
            for (std::size_t b = 0; b < DistinctCount; ++b) {
                const std::uint32_t pair = PairOf(Distinct[a], Distinct[b]);
                const TRun* run = std::lower_bound(first, last, pair, [](const TRun& r, std::uint32_t p) {
                    return PairOf(r.Other1, r.Other2) < p;
                });
                if (run != last && PairOf(run->Other1, run->Other2) == pair) emit(*run);
            }
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

// Members come grouped by key corner; the output wants them in list order. Each
// position occurs once, so a bitmap over the range they span orders them in linear time.
void TMeshMembership::PutInListOrder() {
    std::uint32_t* const first = Found.data();
    std::uint32_t* const last = first + FoundCount;
    if (FoundCount <= SortedMembers) {
        std::sort(first, last);
        return;
    }
    const auto [lowest, highest] = std::minmax_element(first, last);
    const std::uint32_t low = *lowest;
    const std::size_t words = (*highest - low) / 64 + 1;
    if (words > FoundCount * 8) {
        std::sort(first, last);
        return;
    }
    if (FoundBits.size() < words) FoundBits.resize(words, 0);
    for (const std::uint32_t* p = first; p != last; ++p)
        FoundBits[(*p - low) >> 6] |= std::uint64_t{1} << ((*p - low) & 63);
    std::uint32_t* out = first;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word = FoundBits[w];
        FoundBits[w] = 0;
        while (word != 0) {
            *out++ = low + static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
            word &= word - 1;
        }
    }
}

std::span<const std::uint32_t> TMeshMembership::Members(const std::vector<TSectorTriangle>& triangles,
                                                        std::uint64_t generation) {
    FoundCount = 0;
    if (DistinctCount == 0 || triangles.empty()) return {};
    // Room for every triangle, so the loops store without testing; it grows only with the sectors.
    if (Found.size() < triangles.size()) Found.resize(triangles.size());
    if (triangles.size() < SmallSector) {
        SpanCornersInRange = false;
        ScanAll(triangles);
        return {Found.data(), FoundCount};
    }
    if (!HeadedBuilt || HeadedGeneration != generation) {
        BuildHeadedSpans(triangles);
        HeadedGeneration = generation;
        HeadedBuilt = true;
    }
    std::uint32_t spanFirst = NoTriangle;
    std::uint32_t spanLast = 0;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        spanFirst = std::min(spanFirst, FirstHeaded[Distinct[d]]);
        spanLast = std::max(spanLast, LastHeaded[Distinct[d]]);
    }
    if (spanFirst == NoTriangle) return {};  // no index heads a triangle
    // A short span is scanned, in list order; so is any span of a mesh holding a sizeable share
    // of the corner values, which touches most triangles anyway. A scan then costs at most a few
    // steps for each index of the mesh.
    const std::size_t span = std::size_t{spanLast} - spanFirst + 1;
    if (span <= SpanPerIndex * std::size_t{DistinctCount} || DistinctCount * 4 >= triangles.size()) {
        ScanSpan(triangles, spanFirst, std::size_t{spanLast} + 1);
        return {Found.data(), FoundCount};
    }
    if (!KeyLookupBuilt || KeyGeneration != generation) {
        BuildKeyLookup(triangles);
        KeyGeneration = generation;
        KeyLookupBuilt = true;
    }
    std::size_t runs = 0;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value <= LargestCorner) runs += RunStart[value + 1] - RunStart[value];
    }
    // Few indices over crowded corners: searching each key's group for every pair of indices
    // takes fewer steps than reading the groups.
    const std::size_t searches = DistinctCount <= 1024 ? DistinctCount * DistinctCount * DistinctCount : SIZE_MAX;
    if (GroupsSorted && searches <= runs / 16) {
        LookUpPairs();
    } else if (runs * 2 >= span) {
        // Runs are visited out of order; past half the span a plain scan is the cheaper walk.
        ScanSpan(triangles, spanFirst, std::size_t{spanLast} + 1);
        return {Found.data(), FoundCount};
    } else {
        LookUpByKey();
    }
    PutInListOrder();
    return {Found.data(), FoundCount};
}

}  // namespace vantris
