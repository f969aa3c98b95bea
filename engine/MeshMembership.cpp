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
// The span scan's bound: triangles scanned per distinct index of the mesh. Ordinary levels keep
// a mesh's triangles together, well within it; crafted or spread lists go to the groups.
constexpr std::size_t SpanPerIndex = 8;
// The groups' bound: a group is searched pair by pair once it holds more than this many runs per
// pair of the mesh's indices (about the steps of one binary search); smaller groups are read.
constexpr std::uint64_t PairSearchCost = 16;
constexpr std::uint32_t NoTriangle = 0xFFFFFFFF;

bool CornersInRange(const TSectorTriangle& triangle) {
    return (static_cast<std::uint32_t>(triangle.A) | static_cast<std::uint32_t>(triangle.B) |
            static_cast<std::uint32_t>(triangle.C)) <= 0xFFFF;
}

std::uint32_t PairOf(std::uint32_t other1, std::uint32_t other2) { return other1 | other2 << 16; }

// Orders `entries` (pair above position) by pair, keeping list order among equal pairs: a byte of
// the pair a pass, least significant first, skipping bytes that every entry shares. Linear, where
// a comparison sort of a crowded group costs a log factor more.
void SortByPair(std::uint64_t* entries, std::size_t count, std::vector<std::uint64_t>& scratch) {
    if (scratch.size() < count) scratch.resize(count);
    std::uint64_t* from = entries;
    std::uint64_t* to = scratch.data();
    for (int shift = 32; shift < 64; shift += 8) {
        std::size_t starts[257] = {};
        for (std::size_t i = 0; i < count; ++i) ++starts[((from[i] >> shift) & 0xFF) + 1];
        if (starts[((from[0] >> shift) & 0xFF) + 1] == count) continue;
        for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
        for (std::size_t i = 0; i < count; ++i) to[starts[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries) std::copy(from, from + count, entries);
}

}  // namespace

TMeshMembership::TMeshMembership()
    : Marks(new std::uint8_t[CornerValues + 1]()),
      Distinct(new std::uint16_t[CornerValues + 1]),
      FirstHeaded(CornerValues + 1, NoTriangle),
      LastHeaded(CornerValues + 1, 0),
      CornerUses(CornerValues, 0),
      RunStart(CornerValues + 1, 0) {}

void TMeshMembership::BeginMesh() {
    if (DistinctCount > ClearAllAbove) {
        std::fill(Marks.get(), Marks.get() + CornerValues, 0);
    } else {
        for (std::size_t i = 0; i < DistinctCount; ++i) Marks[Distinct[i]] = 0;
    }
    DistinctCount = 0;
}

void TMeshMembership::BuildSpans(const std::vector<TSectorTriangle>& triangles) {
    std::fill_n(FirstHeaded.begin(), HeadedUsed, NoTriangle);
    std::fill_n(LastHeaded.begin(), HeadedUsed, 0);
    // Plain stores in both directions: the last one to land is the latest, then the earliest.
    std::uint32_t largestHead = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const std::uint32_t head = Slot(triangles[i].A);
        largestHead = std::max(largestHead, head);
        LastHeaded[head] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = triangles.size(); i-- > 0;) FirstHeaded[Slot(triangles[i].A)] = static_cast<std::uint32_t>(i);
    HeadedUsed = triangles.empty() ? 0 : std::size_t{largestHead} + 1;
}

void TMeshMembership::ScanSpan(const std::vector<TSectorTriangle>& triangles, std::size_t first, std::size_t end) {
    std::uint32_t* out = Found.data();
    const std::uint8_t* const marks = Marks.get();
    for (std::size_t i = first; i < end; ++i) {
        const TSectorTriangle& triangle = triangles[i];
        *out = static_cast<std::uint32_t>(i);
        out += marks[Slot(triangle.A)] & marks[Slot(triangle.B)] & marks[Slot(triangle.C)];
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

void TMeshMembership::BuildGroups(const std::vector<TSectorTriangle>& triangles) {
    const std::size_t previousValues = RunStartUsed == 0 ? 0 : RunStartUsed - 1;
    std::fill_n(CornerUses.begin(), previousValues, 0);
    std::fill_n(RunStart.begin(), RunStartUsed, 0);
    std::uint32_t largest = 0;
    for (const TSectorTriangle& triangle : triangles) {
        if (!CornersInRange(triangle)) [[unlikely]] continue;
        for (const std::int32_t corner : {triangle.A, triangle.B, triangle.C}) {
            const auto value = static_cast<std::uint32_t>(corner);
            ++CornerUses[value];
            largest = std::max(largest, value);
        }
    }
    LargestCorner = largest;
    const std::size_t values = std::size_t{largest} + 1;
    RunStartUsed = values + 1;

    // Each triangle under its least-shared corner, the earliest of equals, with the other two in
    // their order: a counting sort by group, then a sort of the larger groups by pair and position.
    KeyOf.resize(triangles.size());
    std::size_t filed = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const TSectorTriangle& triangle = triangles[i];
        if (!CornersInRange(triangle)) [[unlikely]] continue;
        const auto a = static_cast<std::uint32_t>(triangle.A);
        const auto b = static_cast<std::uint32_t>(triangle.B);
        const auto c = static_cast<std::uint32_t>(triangle.C);
        std::uint32_t key = a;
        if (CornerUses[b] < CornerUses[key]) key = b;
        if (CornerUses[c] < CornerUses[key]) key = c;
        KeyOf[i] = static_cast<std::uint16_t>(key);
        ++RunStart[key + 1];
        ++filed;
    }
    for (std::size_t v = 0; v < values; ++v) RunStart[v + 1] += RunStart[v];
    Filed.resize(filed);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const TSectorTriangle& triangle = triangles[i];
        if (!CornersInRange(triangle)) [[unlikely]] continue;
        const std::uint32_t key = KeyOf[i];
        const auto a = static_cast<std::uint32_t>(triangle.A);
        const auto b = static_cast<std::uint32_t>(triangle.B);
        const auto c = static_cast<std::uint32_t>(triangle.C);
        const std::uint32_t pair = key == a ? PairOf(b, c) : key == b ? PairOf(a, c) : PairOf(a, b);
        Filed[RunStart[key]++] = std::uint64_t{pair} << 32 | i;
    }
    // Filing moved each start to the next group's start.
    for (std::size_t v = values; v > 0; --v) RunStart[v] = RunStart[v - 1];
    RunStart[0] = 0;

    Runs.resize(filed + 1);
    RunPositions.resize(filed);
    std::uint32_t runCount = 0;
    std::size_t entryBegin = 0;
    for (std::size_t v = 0; v < values; ++v) {
        const std::size_t entryEnd = RunStart[v + 1];
        RunStart[v] = runCount;
        // Only a group that a mesh may search needs its order: one of more than PairSearchCost
        // entries. A smaller one is always read through, copies of a triangle and all.
        const bool sorted = entryEnd - entryBegin > PairSearchCost;
        if (sorted) SortByPair(Filed.data() + entryBegin, entryEnd - entryBegin, SortScratch);
        for (std::size_t e = entryBegin; e < entryEnd; ++e) {
            const std::uint64_t entry = Filed[e];
            RunPositions[e] = static_cast<std::uint32_t>(entry);
            if (!sorted || e == entryBegin || (entry >> 32) != (Filed[e - 1] >> 32))
                Runs[runCount++] = {static_cast<std::uint32_t>(entry >> 32), static_cast<std::uint32_t>(e)};
        }
        entryBegin = entryEnd;
    }
    RunStart[values] = runCount;
    Runs[runCount] = {0, static_cast<std::uint32_t>(filed)};
}

void TMeshMembership::LookUpGroups() {
    std::uint32_t* out = Found.data();
    const std::uint64_t pairs = std::uint64_t{DistinctCount} * DistinctCount;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value > LargestCorner) continue;
        const TRun* const first = Runs.data() + RunStart[value];
        const TRun* const last = Runs.data() + RunStart[value + 1];
        // The closing run of one group is the first of the next, or the final one.
        const auto emit = [&](const TRun* run) {
            for (std::uint32_t p = run->First; p < (run + 1)->First; ++p) *out++ = RunPositions[p];
        };
        if (static_cast<std::uint64_t>(last - first) <= PairSearchCost * pairs) {
            for (const TRun* run = first; run != last; ++run)
                if (Marks[run->Pair & 0xFFFF] & Marks[run->Pair >> 16]) emit(run);
            continue;
        }
        for (std::size_t a = 0; a < DistinctCount; ++a)
            for (std::size_t b = 0; b < DistinctCount; ++b) {
                const std::uint32_t pair = PairOf(Distinct[a], Distinct[b]);
                const TRun* run = std::lower_bound(first, last, pair,
                                                   [](const TRun& r, std::uint32_t p) { return r.Pair < p; });
                if (run != last && run->Pair == pair) emit(run);
            }
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

// Members come grouped by corner; the output wants them in list order. Each position occurs
// once, so a bitmap over the span orders them in linear time when the span is not much longer
// than the members; otherwise they are sorted.
void TMeshMembership::PutInListOrder(std::uint32_t low, std::uint32_t high) {
    std::uint32_t* const first = Found.data();
    std::uint32_t* const last = first + FoundCount;
    const std::size_t words = (high - low) / 64 + 1;
    if (words > FoundCount) {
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
    if (!SpansBuilt || SpansGeneration != generation) {
        BuildSpans(triangles);
        SpansGeneration = generation;
        SpansBuilt = true;
    }
    std::uint32_t spanFirst = NoTriangle;
    std::uint32_t spanLast = 0;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        spanFirst = std::min(spanFirst, FirstHeaded[Distinct[d]]);
        spanLast = std::max(spanLast, LastHeaded[Distinct[d]]);
    }
    if (spanFirst == NoTriangle) return {};  // no index heads a triangle
    const std::size_t span = std::size_t{spanLast} - spanFirst + 1;
    if (span <= SpanPerIndex * std::size_t{DistinctCount}) {
        ScanSpan(triangles, spanFirst, std::size_t{spanLast} + 1);
        return {Found.data(), FoundCount};
    }
    if (!GroupsBuilt || GroupsGeneration != generation) {
        BuildGroups(triangles);
        GroupsGeneration = generation;
        GroupsBuilt = true;
    }
    LookUpGroups();
    PutInListOrder(spanFirst, spanLast);
    return {Found.data(), FoundCount};
}

}  // namespace vantris
