#include "handlers/BinMeshFaces.h"

#include <limits>

namespace vantris {

namespace {

// Largest index count whose list (4 bytes an index) stays below 2^31 bytes.
constexpr std::int32_t MaxIndexCount = std::numeric_limits<std::int32_t>::max() / 4;

}  // namespace

void ProcessBinMesh(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                    const TConversionOptions& options) {
    const TObjectNumbering& numbering = state.Numbering;
    TSectorScratch& scratch = state.Scratch;
    TMeshMembership& membership = scratch.Membership;
    const std::int32_t groupNumber = numbering.NextObjectNumber();
    reader.ReadInt32();
    const std::int32_t meshCount = reader.ReadInt32();
    reader.ReadInt32();
    if (!options.SplitByMaterials) {
        writer.WriteGroupLine(groupNumber);
        writer.WriteBlankLine();
    }
    const std::int32_t base = numbering.SectorBase();
    for (std::int32_t mesh = 1; mesh <= meshCount; ++mesh) {
        const std::int32_t indexCount = reader.ReadInt32();
        const std::int32_t materialIndex = reader.ReadInt32();
        if (indexCount < 0 || indexCount > MaxIndexCount) RaiseRangeCheck();
        // The indices are held as a set of corner values, never as a list of the claimed length.
        membership.BeginMesh();
        reader.ReadInt32Runs(
            static_cast<std::size_t>(indexCount),
            [&](const char* values, std::size_t count) { membership.AddIndices(values, count); });

        writer.WriteMaterialUseLine(materialIndex);
        writer.WriteBlankLine();
        if (options.SplitByMaterials) {
            writer.WriteGroupLine(groupNumber, mesh);
            writer.WriteBlankLine();
        }
        const bool writesFaces = options.Reading.FacesForEveryMaterial()
                                     ? materialIndex >= 0 && materialIndex < state.Materials.Listed
                                     : !state.TextureNames.Name(materialIndex).empty();
        if (writesFaces) {
            const std::vector<TSectorTriangle>& triangles = scratch.Triangles;
            membership.ForEachMember(triangles, scratch.TrianglesGeneration, [&](std::uint32_t position) {
                if (scratch.FaceNumbersGeneration != scratch.TrianglesGeneration) {
                    writer.PrepareFaceNumbers(base, numbering.SectorVertexCount);
                    scratch.FaceNumbersGeneration = scratch.TrianglesGeneration;
                }
                ++state.Totals.FaceLines;
                const TSectorTriangle& triangle = triangles[position];
                writer.WriteFaceLine(WrappingAdd(triangle.A, base), WrappingAdd(triangle.B, base),
                                     WrappingAdd(triangle.C, base));
            });
        }
        writer.WriteBlankLine();
    }
}

}  // namespace vantris
