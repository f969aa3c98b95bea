/*
 * Holds the table that TRatioReporter::PrintRatios walks after a run, dividing the numerator's
 * median time by the denominator's. A name must equal the registered benchmark name without the
 * /real_time suffix that UseRealTime adds; if either name has no samples, as in a filtered run,
 * the line is left out without a message.
 */
#pragma once
// The pairs of benchmarks whose ratio a performance goal names.
#include <array>

namespace vantris::bench {

struct TRatio {
    const char* Label;
    const char* Numerator;  // benchmark name, the slower side when the goal is met
    const char* Denominator;
    // Printed as it stands; nothing compares the ratio with it.
    const char* Goal;
};

// The length is part of the type: a tenth pair needs the 9 changed both here and on the array
// below.
inline const std::array<TRatio, 9>& Ratios() {
    static const std::array<TRatio, 9> ratios{{
        {"to_chars fixed 5 / FormatFixed5, level-shaped floats", "ToCharsFixed5/Level", "FormatFixed5/Level",
         ">= 4"},
        {"to_chars fixed 5 / FormatFixed5, full-range floats", "ToCharsFixed5/FullRange",
         "FormatFixed5/FullRange", "-"},
        {"to_chars / FormatInt32, face numbers", "ToCharsInt32/FaceNumbers", "FormatInt32/FaceNumbers", "-"},
        {"Bin Mesh: 100,000 one-index meshes / one mesh", "BinMesh/HundredThousandOneIndexMeshes",
         "BinMesh/OneMesh", "<= 3"},
        {"Bin Mesh: 100,000 meshes of a fan's hub / one mesh", "BinMesh/HundredThousandHubMeshes",
         "BinMesh/OneMesh", "crafted"},
        {"Bin Mesh: 100,000 meshes on crowded corners / one mesh", "BinMesh/HundredThousandCrowdedMeshes",
         "BinMesh/OneMesh", "crafted"},
        {"Bin Mesh: 1,000 one-strip meshes / one mesh", "BinMesh/ThousandStripMeshes", "BinMesh/OneMesh",
         "-"},
        {"Bin Mesh: 100,000 one-index meshes / 1,000 one-strip meshes",
         "BinMesh/HundredThousandOneIndexMeshes", "BinMesh/ThousandStripMeshes", "-"},
        {"ConvertFile / I/O floor (same world, same bytes)", "Engine/ConvertFile", "Engine/IoFloor",
         "<= 1.5"},
    }};
    return ratios;
}

}  // namespace vantris::bench
