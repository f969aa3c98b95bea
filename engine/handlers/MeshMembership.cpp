#include "handlers/MeshMembership.h"

#include <algorithm>
#include <cstdint>

namespace vantris {

namespace {
constexpr std::size_t CornerValues = 0x10000;
// Past this many marks, clearing the whole table is quicker than clearing them one by one.
constexpr std::size_t ClearAllAbove = CornerValues / 16;
// The span scan's bound: triangles scanned per distinct index of the mesh. Ordinary levels keep
// a mesh's triangles together, well within it; crafted or spread lists go to the groups.
constexpr std::size_t SpanPerIndex = 8;
// The groups' bound: a group is searched pair by pair once it holds more than this many entries
// per pair of the mesh's indices (about the steps of one binary search); smaller groups are read.
constexpr std::uint64_t PairSearchCost = 16;
// Building the groups costs several scans of the whole list: until a sector's meshes have scanned
// this many times its list, a long span is scanned too, so that a sector read by a mesh or two
// never pays for the groups (a crafted sector of millions of triangles and two meshes).
constexpr std::size_t GroupsBuildScans = 2;
// The byte-wise sort of a group keeps a copy of it; larger groups are sorted in place, so that
// the copy stays within a few megabytes.
constexpr std::size_t LargestCopiedGroup = std::size_t{1} << 19;
constexpr std::uint32_t NoTriangle = 0xFFFFFFFF;

std::uint32_t PairOf(std::uint32_t other1, std::uint32_t other2) { return other1 | other2 << 16; }

// Orders `entries` (pair above position) by pair, keeping list order among equal pairs: a byte of
// the pair a pass, least significant first, skipping bytes that every entry shares. Linear, where
// a comparison sort of a crowded group costs a log factor more.
void SortByPair(std::uint64_t* entries, std::size_t count, std::vector<std::uint64_t>& scratch) {
    // Filed in list order, a group whose entries share one pair is in order already (copies of a
    // triangle): a comparison sort would pay its log factor for nothing.
    if (std::is_sorted(entries, entries + count)) return;
    // A pass costs its 256 counts too: small groups are sorted by comparison.
    if (count < 256 || count > LargestCopiedGroup) {
        std::sort(entries, entries + count);
        return;
    }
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

// The corner of `triangle` that the fewest triangles share, the earliest of equals, and the pair
// of the other two in their order. Selects instead of branches: which corner wins follows no
// pattern.
[[gnu::always_inline]] inline std::uint64_t KeyAndPair(const TSectorTriangle& triangle,
                                                       const std::uint32_t* uses) {
    const std::uint64_t a = triangle.A, b = triangle.B, c = triangle.C;
    const std::uint32_t usesA = uses[a], usesB = uses[b], usesC = uses[c];
    const bool takeB = usesB < usesA;
    const bool takeC = usesC < (takeB ? usesB : usesA);
    const std::uint64_t keyed = takeB ? (b | a << 32 | c << 48) : (a | b << 32 | c << 48);
    return takeC ? (c | a << 32 | b << 48) : keyed;
}

}  // namespace

TMeshMembership::TMeshMembership() : Marks(new std::uint8_t[CornerValues]()) {}

void TMeshMembership::GrowDistinct(std::size_t needed) {
    Distinct.resize(std::min(std::max(needed, 2 * Distinct.size()), CornerValues + 1));
}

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
    std::uint32_t largestHead = 0;
    for (const TSectorTriangle& triangle : triangles)
        largestHead = std::max<std::uint32_t>(largestHead, triangle.A);
    if (FirstHeaded.size() <= largestHead) {
        FirstHeaded.resize(std::size_t{largestHead} + 1, NoTriangle);
        LastHeaded.resize(std::size_t{largestHead} + 1, 0);
    }
    // Plain stores in both directions: the last one to land is the latest, then the earliest.
    for (std::size_t i = 0; i < triangles.size(); ++i)
        LastHeaded[triangles[i].A] = static_cast<std::uint32_t>(i);
    for (std::size_t i = triangles.size(); i-- > 0;)
        FirstHeaded[triangles[i].A] = static_cast<std::uint32_t>(i);
    HeadedUsed = triangles.empty() ? 0 : std::size_t{largestHead} + 1;
}

void TMeshMembership::BuildGroups(const std::vector<TSectorTriangle>& triangles) {
    std::fill_n(CornerUses.begin(), GroupStartUsed == 0 ? 0 : GroupStartUsed - 1, 0);
    std::fill_n(GroupStart.begin(), GroupStartUsed, 0);
    std::uint32_t largest = 0;
    for (const TSectorTriangle& triangle : triangles)
        largest = std::max<std::uint32_t>(largest, std::max(triangle.A, std::max(triangle.B, triangle.C)));
    LargestCorner = largest;
    const std::size_t values = std::size_t{largest} + 1;
    if (CornerUses.size() < values) {
        CornerUses.resize(values, 0);
        GroupStart.resize(values + 1, 0);
    }
    for (const TSectorTriangle& triangle : triangles) {
        ++CornerUses[triangle.A];
        ++CornerUses[triangle.B];
        ++CornerUses[triangle.C];
    }
    GroupStartUsed = values + 1;

    // A counting sort by group, in list order within each group.
    for (const TSectorTriangle& triangle : triangles)
        ++GroupStart[(KeyAndPair(triangle, CornerUses.data()) & 0xFFFF) + 1];
    for (std::size_t v = 0; v < values; ++v) GroupStart[v + 1] += GroupStart[v];
    Filed.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const std::uint64_t keyAndPair = KeyAndPair(triangles[i], CornerUses.data());
        Filed[GroupStart[keyAndPair & 0xFFFF]++] = (keyAndPair >> 32) << 32 | i;
    }
    // Filing moved each start to the next group's start.
    for (std::size_t v = values; v > 0; --v) GroupStart[v] = GroupStart[v - 1];
    GroupStart[0] = 0;

    NextLive.resize(triangles.size() + 1);
    for (std::size_t i = 0; i < NextLive.size(); ++i) NextLive[i] = static_cast<std::uint32_t>(i);

    // Only a group that a mesh may search needs its order: one of more than PairSearchCost
    // entries. A smaller one is always read through.
    for (std::size_t v = 0; v < values; ++v) {
        const std::size_t count = GroupStart[v + 1] - GroupStart[v];
        if (count > PairSearchCost) SortByPair(Filed.data() + GroupStart[v], count, SortScratch);
    }
}

std::size_t TMeshMembership::LiveEntry(std::size_t entry) {
    std::uint32_t* const next = NextLive.data();
    const std::size_t first = entry;
    for (;;) {
        // Halving the path on the way: a chain of entries linked past shortens as it is walked.
        while (next[entry] != entry) {
            next[entry] = next[next[entry]];
            entry = next[entry];
        }
        if (entry == Filed.size() || !IsTakenOut(static_cast<std::uint32_t>(Filed[entry]))) break;
        next[entry] = static_cast<std::uint32_t>(entry + 1);
        ++entry;
    }
    // The entry the walk began at links straight to the answer: the next lookup from it (each mesh
    // starts at its groups' first entries) is one step, not a walk of the halved chain again.
    if (first != entry) next[first] = static_cast<std::uint32_t>(entry);
    return entry;
}

std::uint32_t TMeshMembership::FirstLiveFrom(std::uint32_t position) {
    const std::size_t words = TakenOut.size();
    std::size_t word = position >> 6;
    if (const std::uint64_t live = ~TakenOut[word] & (~std::uint64_t{0} << (position & 63)); live != 0)
        return static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(live)));
    if (!LiveWordsReady) {
        NextLiveWord.resize(words + 1);
        for (std::size_t w = 0; w <= words; ++w) NextLiveWord[w] = static_cast<std::uint32_t>(w);
        LiveWordsReady = true;
    }
    // The next word with a triangle not taken out, linking past full words as in LiveEntry: a
    // word once full stays full for the list.
    std::uint32_t* const next = NextLiveWord.data();
    word += 1;
    for (;;) {
        while (next[word] != word) {
            next[word] = next[next[word]];
            word = next[word];
        }
        if (word == words || ~TakenOut[word] != 0) break;
        next[word] = static_cast<std::uint32_t>(word + 1);
        ++word;
    }
    // Bits past the list's end are never set, so the last word always has one clear.
    if (word == words) return NoTriangle;
    return static_cast<std::uint32_t>(word * 64 +
                                      static_cast<std::size_t>(std::countr_zero(~TakenOut[word])));
}

bool TMeshMembership::LookUpGroups(std::uint32_t spanFirst, std::uint32_t spanLast) {
    const std::size_t words = (spanLast - spanFirst) / 64 + 1;
    if (Listed.size() < words) Listed.resize(words);
    ListedCount = 0;
    bool inBitmap = false;
    // Few members are listed and sorted; once they outnumber the span's words, a bitmap orders
    // them in one pass instead.
    const auto add = [&](std::uint64_t entry) {
        const auto position = static_cast<std::uint32_t>(entry);
        if (!inBitmap && ListedCount < words) {
            Listed[ListedCount++] = position;
            return;
        }
        if (!inBitmap) {
            inBitmap = true;
            if (FoundBits.size() < words) FoundBits.resize(words, 0);
            for (std::size_t k = 0; k < ListedCount; ++k)
                FoundBits[(Listed[k] - spanFirst) >> 6] |= std::uint64_t{1} << ((Listed[k] - spanFirst) & 63);
        }
        FoundBits[(position - spanFirst) >> 6] |= std::uint64_t{1} << ((position - spanFirst) & 63);
    };
    const std::uint64_t pairs = std::uint64_t{DistinctCount} * DistinctCount;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value > LargestCorner) continue;
        const std::size_t last = GroupStart[value + 1];
        // A group whose triangles were all taken out costs a step, not a search per pair.
        const std::size_t first = LiveEntry(GroupStart[value]);
        if (first >= last) continue;
        if (last - first <= PairSearchCost * pairs) {
            for (std::size_t entry = LiveEntry(first); entry < last; entry = LiveEntry(entry + 1)) {
                const auto pair = static_cast<std::uint32_t>(Filed[entry] >> 32);
                if (Marks[pair & 0xFFFF] & Marks[pair >> 16]) add(Filed[entry]);
            }
            continue;
        }
        const std::uint64_t* const filed = Filed.data();
        for (std::size_t a = 0; a < DistinctCount; ++a)
            for (std::size_t b = 0; b < DistinctCount; ++b) {
                const std::uint64_t pair = PairOf(Distinct[a], Distinct[b]);
                const auto found = static_cast<std::size_t>(
                    std::lower_bound(filed + first, filed + last, pair << 32) - filed);
                for (std::size_t entry = LiveEntry(found); entry < last && (filed[entry] >> 32) == pair;
                     entry = LiveEntry(entry + 1))
                    add(filed[entry]);
            }
    }
    if (!inBitmap) std::sort(Listed.begin(), Listed.begin() + static_cast<std::ptrdiff_t>(ListedCount));
    return !inBitmap;
}

void TMeshMembership::Find(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation,
                           TFound& found) {
    found = {};
    if (DistinctCount == 0 || triangles.empty()) return;
    if (!SpansBuilt || SpansGeneration != generation) {
        BuildSpans(triangles);
        SpansGeneration = generation;
        SpansBuilt = true;
        ScannedThisSector = 0;
        TakenOut.assign(triangles.size() / 64 + 1, 0);
        LiveWordsReady = false;
        if (!HandedOnce.empty()) HandedOnce.assign(TakenOut.size(), 0);
        AnyTakenOut = false;
    }
    std::uint32_t spanFirst = NoTriangle;
    std::uint32_t spanLast = 0;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        if (Distinct[d] >= FirstHeaded.size()) continue;  // heads no triangle
        spanFirst = std::min(spanFirst, FirstHeaded[Distinct[d]]);
        spanLast = std::max(spanLast, LastHeaded[Distinct[d]]);
    }
    if (spanFirst == NoTriangle) return;  // no index heads a triangle
    // A long span may have had every triangle taken out by the meshes before (copies of a
    // triangle in thousands of meshes): then no lookup is needed.
    if (AnyTakenOut && std::size_t{spanLast} - spanFirst >= SpanPerIndex * std::size_t{DistinctCount}) {
        spanFirst = FirstLiveFrom(spanFirst);
        if (spanFirst > spanLast) return;
    }
    const std::size_t span = std::size_t{spanLast} - spanFirst + 1;
    const bool groupsReady = GroupsBuilt && GroupsGeneration == generation;
    if (span <= SpanPerIndex * std::size_t{DistinctCount} ||
        (!groupsReady && ScannedThisSector + span <= GroupsBuildScans * triangles.size())) {
        if (span > SpanPerIndex * std::size_t{DistinctCount}) ScannedThisSector += span;
        found = {TWay::ScanSpan, spanFirst, spanLast};
        return;
    }
    if (!groupsReady) {
        BuildGroups(triangles);
        GroupsGeneration = generation;
        GroupsBuilt = true;
    }
    found = {LookUpGroups(spanFirst, spanLast) ? TWay::Listed : TWay::Bitmap, spanFirst, spanLast};
}

}  // namespace vantris
