#include "MeshMembership.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantris {

namespace {
constexpr std::size_t CornerValues = 0x10000;
constexpr std::size_t BitWords = CornerValues / 64;
// Below this many triangles a plain scan is cheaper than any lookup.
constexpr std::size_t SmallSector = 256;
// Up to this many members a sort orders them faster than a pass over their bitmap.
constexpr std::size_t SortedMembers = 64;

bool CornersInRange(const TSectorTriangle& triangle) {
    return (static_cast<std::uint32_t>(triangle.A) | static_cast<std::uint32_t>(triangle.B) |
            static_cast<std::uint32_t>(triangle.C)) <= 0xFFFF;
}
}  // namespace

TMeshMembership::TMeshMembership() : Bits(BitWords, 0), Distinct(new std::uint16_t[CornerValues + 1]) {}

void TMeshMembership::BeginMesh() {
    if (DistinctCount > BitWords) {
        std::fill(Bits.begin(), Bits.end(), 0);
    } else {
        for (std::size_t i = 0; i < DistinctCount; ++i) Bits[Distinct[i] >> 6] = 0;
    }
    DistinctCount = 0;
}

void TMeshMembership::ScanAll(const std::vector<TSectorTriangle>& triangles) {
    std::uint32_t* out = Found.data();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const TSectorTriangle& triangle = triangles[i];
        *out = static_cast<std::uint32_t>(i);
        out += Holds(triangle.A) & Holds(triangle.B) & Holds(triangle.C);
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

// The corner of `triangle` that the fewest triangles share, the earliest of equals, followed by
// the other two in their order. Selects instead of branches: which corner wins follows no pattern.
TMeshMembership::TKeyed TMeshMembership::KeyFirst(const TSectorTriangle& triangle, const std::uint32_t* uses) {
    const auto a = static_cast<std::uint64_t>(triangle.A);
    const auto b = static_cast<std::uint64_t>(triangle.B);
    const auto c = static_cast<std::uint64_t>(triangle.C);
    const std::uint32_t usesA = uses[a], usesB = uses[b], usesC = uses[c];
    const bool takeB = usesB < usesA;
    const std::uint32_t least = takeB ? usesB : usesA;
    const bool takeC = usesC < least;
    TKeyed keyed = takeB ? (b | a << 16 | c << 32) : (a | b << 16 | c << 32);
    keyed = takeC ? (c | a << 16 | b << 32) : keyed;
    return keyed;
}

void TMeshMembership::BuildKeyLookup(const std::vector<TSectorTriangle>& triangles, std::uint64_t generation) {
    std::uint32_t largest = 0;
    std::uint32_t outside = 0;
    for (const TSectorTriangle& triangle : triangles) {
        const auto a = static_cast<std::uint32_t>(triangle.A);
        const auto b = static_cast<std::uint32_t>(triangle.B);
        const auto c = static_cast<std::uint32_t>(triangle.C);
        outside |= a | b | c;
        largest = std::max({largest, a, b, c});
    }
    // With a corner outside 0..65535 somewhere, each triangle is tested; the clamp keeps the tables
    // small either way, as no such triangle is filed.
    const bool allInRange = outside <= MaxCorner;
    largest = std::min(largest, MaxCorner);
    LargestCorner = largest;
    const std::size_t values = std::size_t{largest} + 1;
    CornerUses.assign(values, 0);
    std::size_t filed = 0;
    for (const TSectorTriangle& triangle : triangles) {
        if (!allInRange && !CornersInRange(triangle)) continue;
        ++CornerUses[static_cast<std::size_t>(triangle.A)];
        ++CornerUses[static_cast<std::size_t>(triangle.B)];
        ++CornerUses[static_cast<std::size_t>(triangle.C)];
        ++filed;
    }
    KeyStart.assign(values + 1, 0);
    // Each filed triangle's key and other corners, worked out once for counting and filing.
    Keyed.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!allInRange && !CornersInRange(triangles[i])) continue;
        const TKeyed keyed = KeyFirst(triangles[i], CornerUses.data());
        Keyed[i] = keyed;
        ++KeyStart[(keyed & 0xFFFF) + 1];
    }
    for (std::size_t v = 0; v < values; ++v) KeyStart[v + 1] += KeyStart[v];
    ByKey.resize(filed);
    // Filing moves each start to the next group's start; shifting them back restores them.
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!allInRange && !CornersInRange(triangles[i])) continue;
        const TKeyed keyed = Keyed[i];
        ByKey[KeyStart[keyed & 0xFFFF]++] = {static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(keyed >> 16),
                                             static_cast<std::uint16_t>(keyed >> 32)};
    }
    for (std::size_t v = values; v > 0; --v) KeyStart[v] = KeyStart[v - 1];
    KeyStart[0] = 0;
    LookupGeneration = generation;
    LookupBuilt = true;
}

void TMeshMembership::LookUpByKey() {
    std::uint32_t* out = Found.data();
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value > LargestCorner) continue;
        const TCandidate* candidate = ByKey.data() + KeyStart[value];
        const TCandidate* const end = ByKey.data() + KeyStart[value + 1];
        for (; candidate != end; ++candidate) {
            *out = candidate->Position;
            out += HoldsCorner(candidate->Other1) & HoldsCorner(candidate->Other2);
        }
    }
    FoundCount = static_cast<std::size_t>(out - Found.data());
}

// Members come grouped by key corner; the output wants them in list order. Each position
// occurs once, so a bitmap over the range they span orders them in time linear in that range.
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
    // A mesh holding a sizeable share of the corner values touches most triangles anyway.
    if (triangles.size() < SmallSector || DistinctCount * 4 >= triangles.size()) {
        ScanAll(triangles);
        return {Found.data(), FoundCount};
    }
    if (!LookupBuilt || LookupGeneration != generation) BuildKeyLookup(triangles, generation);
    std::size_t candidates = 0;
    for (std::size_t d = 0; d < DistinctCount; ++d) {
        const std::uint32_t value = Distinct[d];
        if (value <= LargestCorner) candidates += KeyStart[value + 1] - KeyStart[value];
    }
    // Candidates are visited out of order; past half the list a plain scan is the cheaper walk.
    if (candidates * 2 >= triangles.size()) {
        ScanAll(triangles);
        return {Found.data(), FoundCount};
    }
    LookUpByKey();
    PutInListOrder();
    return {Found.data(), FoundCount};
}

}  // namespace vantris
