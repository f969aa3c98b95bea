#include "Conversion.h"

#include <memory>

#include "GltfConversion.h"
#include "output/CountingOutput.h"
#include "output/obj/ObjOutput.h"
#include "reading/WindowWalk.h"
#include "platform/FileSystem.h"
#include "reading/StructuredConversion.h"

namespace vantris {

std::string ObjPathFor(const std::string& targetPath) {
    const bool endsInObj =
        targetPath.size() >= 4 && targetPath.compare(targetPath.size() - 4, 4, ".obj") == 0;
    return endsInObj ? targetPath : targetPath + ".obj";
}

std::string MtlPathFor(const std::string& objPath) { return objPath + ".mtl"; }

int ProgressPercentage(std::uint64_t position, std::uint64_t length) {
    if (length == 0 || position >= length) return 100;
    const std::uint64_t scaled = position * 100;
    std::uint64_t quotient = scaled / length;
    const std::uint64_t twiceRemainder = (scaled % length) * 2;
    if (twiceRemainder > length || (twiceRemainder == length && quotient % 2 == 1)) ++quotient;
    return static_cast<int>(quotient);
}

bool WalkToOutput(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                  const TConversionOptions& options, const TConversionHooks& hooks) {
    if (hooks.StopWithinChunk) state.StopWithinChunk = hooks.StopRequested;
    if (options.Reading.Structured) {
        // The structured walk knows the length from the start: no system call per chunk. Its
        // damage messages name their byte themselves.
        const std::uint64_t length = reader.TotalLength();
        return ConvertWorld(reader, length, output, state, options, [&](std::uint64_t position) {
            if (hooks.ProcessPendingEvents) hooks.ProcessPendingEvents();
            if (hooks.ReportProgress) hooks.ReportProgress(ProgressPercentage(position, length));
            return hooks.StopRequested && hooks.StopRequested();
        });
    }
    // The window programs ask the length anew after every chunk, for the bar as for the walk.
    return WalkAsTheWindowPrograms(reader, output, state, options, [&](std::uint64_t position) {
        if (hooks.ProcessPendingEvents) hooks.ProcessPendingEvents();
        if (hooks.ReportProgress) hooks.ReportProgress(ProgressPercentage(position, reader.TotalLength()));
        return hooks.StopRequested && hooks.StopRequested();
    });
}

TWrittenCounts CountConversion(const std::string& sourcePath, const TConversionOptions& options,
                               const TConversionHooks& hooks) {
    auto state = std::make_unique<TConversionState>();
    auto reader = std::make_unique<TSourceReader>();
    TCountingOutput output;
    TConversionOptions counting = options;
    counting.HandTrianglesTwiceAtMost = true;
    reader->OpenSource(sourcePath);
    reader->AskLengthEveryTime(options.SourceLengthEveryChunk);
    TWrittenCounts counts;
    counts.Completed = WalkToOutput(*reader, output, *state, counting, hooks);
    reader->CloseSource();
    output.EndWalk();
    counts.Vertices = output.Vertices();
    counts.Triangles = output.Triangles();
    counts.TrianglesInOneMesh = output.TrianglesInOneMesh();
    counts.TrianglesInSeveralMeshes = output.TrianglesInSeveralMeshes();
    counts.TrianglesInNoMesh = output.TrianglesInNoMesh();
    return counts;
}

TRunOutcome ConvertFile(const std::string& SourcePath, const std::string& TargetPath,
                        const TConversionOptions& options, const TConversionHooks& hooks) {
    if (options.Output != TOutputFormat::Obj)
        return ConvertFileToGltf(SourcePath, TargetPath, options, hooks);
    const std::string objPath = ObjPathFor(TargetPath);
    const std::string mtlPath = MtlPathFor(objPath);
    // Each run has its own state and buffers, so runs on different threads share nothing.
    auto state = std::make_unique<TConversionState>();
    auto reader = std::make_unique<TSourceReader>();
    auto writer = std::make_unique<TObjWriter>();
    TObjShape shape;
    shape.SplitByMaterials = options.SplitByMaterials;
    shape.SmoothingGroups = options.SmoothingGroups;
    shape.VertexColors = options.VertexColors;
    // The window programs' text stays theirs, byte for byte.
    shape.LevelLook = options.Reading.Structured && options.LevelLook;
    if (options.Reading.Structured) shape.Scale = options.Scale;
    TObjOutput output(*writer, shape);

    reader->OpenSource(SourcePath);
    reader->AskLengthEveryTime(options.SourceLengthEveryChunk);
    // The run must never change its source, nor write both outputs into one file: refuse before
    // either output is created or emptied.
    const TFileIdentity source = reader->Identity();
    const TFileIdentity existingObj = platform::IdentityOfPath(objPath);
    const TFileIdentity existingMtl = platform::IdentityOfPath(mtlPath);
    if (existingObj.SameFileAs(source)) RaiseAccessDenied(objPath);
    if (existingMtl.SameFileAs(source) || existingMtl.SameFileAs(existingObj)) RaiseAccessDenied(mtlPath);
    writer->WriteBehind(options.WriteBehind);
    if (hooks.CreationPath) {
        // The hook makes the files; opening must not make them again: whoever made them may
        // have removed them meanwhile (a second stop signal does), and one made again stays.
        writer->OpenExistingOnly(true);
        // One after the other: the OBJ file is created first, as without the hook.
        const std::string objCreated = hooks.CreationPath(objPath);
        writer->Open(objCreated, hooks.CreationPath(mtlPath), source);
    } else {
        writer->Open(objPath, mtlPath, source);
    }
    if (hooks.RunStarted) hooks.RunStarted();
    // The mtllib line names the final library, wherever the text is written first.
    writer->WriteHeaderBlock(objPath);

    const TRunOutcome outcome =
        WalkToOutput(*reader, output, *state, options, hooks) ? TRunOutcome::Completed : TRunOutcome::Stopped;
    reader->CloseSource();
    writer->Close();
    if (hooks.RunFinished) hooks.RunFinished(state->Totals);
    return outcome;
}

}  // namespace vantris
