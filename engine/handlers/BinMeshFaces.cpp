#include "handlers/BinMeshFaces.h"

#include <array>
#include <limits>

namespace vantris {

namespace {

// Largest index count whose list (4 bytes an index) stays below 2^31 bytes.
constexpr std::int32_t MaxIndexCount = std::numeric_limits<std::int32_t>::max() / 4;

// Members handed to the output at once: a run long enough that the hand-over costs nothing, and
// a fixed size, so no mesh makes the handler allocate.
constexpr std::size_t MembersPerRun = 1024;

}  // namespace

void ProcessBinMesh(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                    const TConversionOptions& options) {
    TSectorScratch& scratch = state.Scratch;
    TMeshMembership& membership = scratch.Membership;
    reader.ReadInt32();
    const std::int32_t meshCount = reader.ReadInt32();
    reader.ReadInt32();
    output.BeginBinMesh();
    const bool eachTriangleOnce = options.Reading.EachTriangleOnce();
    const auto stopAsked = [&state] {
        if (!state.StoppedWithinChunk && state.StopWithinChunk)
            state.StoppedWithinChunk = state.StopWithinChunk();
        return state.StoppedWithinChunk;
    };
    for (std::int32_t mesh = 1; mesh <= meshCount; ++mesh) {
        if (stopAsked()) return;
        const std::int32_t indexCount = reader.ReadInt32();
        const std::int32_t materialIndex = reader.ReadInt32();
        if (indexCount < 0 || indexCount > MaxIndexCount) RaiseRangeCheck();
        // The indices are held as a set of corner values, never as a list of the claimed length.
        membership.BeginMesh();
        reader.ReadInt32Runs(
            static_cast<std::size_t>(indexCount),
            [&](const char* values, std::size_t count) { membership.AddIndices(values, count); });

        output.BeginMesh(mesh, materialIndex);
        const bool writesFaces = options.Reading.FacesForEveryMaterial()
                                     ? materialIndex >= 0 && materialIndex < state.Materials.Listed
                                     : !state.TextureNames.Name(materialIndex).empty();
        if (writesFaces) {
            const std::span<const TSectorTriangle> triangles = scratch.Triangles;
            std::array<std::uint32_t, MembersPerRun> members;
            std::size_t held = 0;
            // After a stop the lookup runs on to its end (it resets its tables as it goes), but
            // hands nothing more to the output.
            bool stopped = false;
            const auto handRun = [&] {
                if (!stopped) {
                    output.Faces(triangles, std::span<const std::uint32_t>(members.data(), held));
                    state.Totals.FaceLines += held;
                }
                held = 0;
            };
            // Per member only what must be: the work of a run is done once a run.
            const auto hold = [&](std::uint32_t position) {
                members[held++] = position;
                if (held == members.size()) {
                    handRun();
                    stopped = stopped || stopAsked();
                }
            };
            if (options.HandTrianglesTwiceAtMost)
                membership.ForEachMemberTwiceAtMost(scratch.Triangles, scratch.TrianglesGeneration, hold);
            else if (eachTriangleOnce)
                membership.ForEachMemberOnce(scratch.Triangles, scratch.TrianglesGeneration, hold);
            else
                membership.ForEachMember(scratch.Triangles, scratch.TrianglesGeneration, hold);
            handRun();
        }
        output.EndMesh();
    }
}

}  // namespace vantris
