#pragma once
// What a run wrote, for callers that report it.
#include <cstdint>

namespace vantris {

// Counted in 64 bits: the totals of a large world (or of a batch of them) pass any 32-bit range,
// whatever the numbers in the OBJ text do.
struct TRunSummary {
    std::uint64_t Sectors = 0;    // sector Structs handled, those without vertices included
    std::uint64_t Vertices = 0;   // vertex lines
    std::uint64_t FaceLines = 0;  // counted per mesh and per entry, not per line written
    std::uint64_t MtlEntries = 0;

    TRunSummary& operator+=(const TRunSummary& other) {
        Sectors += other.Sectors;
        Vertices += other.Vertices;
        FaceLines += other.FaceLines;
        MtlEntries += other.MtlEntries;
        return *this;
    }
};

}  // namespace vantris
