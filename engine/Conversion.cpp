#include "Conversion.h"

#include <memory>

#include "GltfConversion.h"
#include "RunOutput.h"
#include "output/CountingOutput.h"
#include "output/obj/ObjOutput.h"
#include "platform/FileSystem.h"
#include "reading/StructuredConversion.h"
#include "reading/WindowWalk.h"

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

namespace {

class TObjRun : public TRunOutput {
public:
    TObjRun(const std::string& objPath, const TConversionOptions& options)
        : TRunOutput({objPath, MtlPathFor(objPath)}), Options(options), Output(*Writer, ShapeOf(options)) {}

    void Open(const TRunFiles& created, bool existingOnly, const TFileIdentity& source) override {
        Writer->WriteBehind(Options.WriteBehind);
        Writer->OpenExistingOnly(existingOnly);
        Writer->Open(created.Model, created.Companion, source);
    }

    // The mtllib line names the final library, wherever the text is written first.
    void Begin() override { Writer->WriteHeaderBlock(Files.Model); }

    TSectorOutput& Sectors() override { return Output; }

    void Finish(bool /*completed*/, TRunSummary& /*totals*/) override { Writer->Close(); }

private:
    static TObjShape ShapeOf(const TConversionOptions& options) {
        TObjShape shape;
        shape.SplitByMaterials = options.SplitByMaterials;
        shape.SmoothingGroups = options.SmoothingGroups;
        shape.VertexColors = options.VertexColors;
        // The window programs' text stays theirs, byte for byte.
        shape.LevelLook = options.Reading.Structured && options.LevelLook;
        if (options.Reading.Structured) shape.Scale = options.Scale;
        return shape;
    }

    const TConversionOptions& Options;
    std::unique_ptr<TObjWriter> Writer = std::make_unique<TObjWriter>();
    TObjOutput Output;
};

// One run, whatever it writes.
TRunOutcome RunConversion(const std::string& sourcePath, TRunOutput& run, const TConversionOptions& options,
                          const TConversionHooks& hooks) {
    // Each run has its own state and buffers, so runs on different threads share nothing.
    auto state = std::make_unique<TConversionState>();
    auto reader = std::make_unique<TSourceReader>();
    reader->OpenSource(sourcePath);
    reader->AskLengthEveryTime(options.SourceLengthEveryChunk);
    // The run must never change its source, nor write two of its files into one: refuse before
    // any of them is created or emptied.
    const TFileIdentity source = reader->Identity();
    const TFileIdentity existingModel = platform::IdentityOfPath(run.Files.Model);
    if (existingModel.SameFileAs(source)) RaiseAccessDenied(run.Files.Model);
    if (!run.Files.Companion.empty()) {
        const TFileIdentity existingCompanion = platform::IdentityOfPath(run.Files.Companion);
        if (existingCompanion.SameFileAs(source) || existingCompanion.SameFileAs(existingModel))
            RaiseAccessDenied(run.Files.Companion);
    }
    run.Prepare(*reader);
    if (hooks.CreationPath) {
        // The hook makes the files; opening must not make them again: whoever made them may
        // have removed them meanwhile (a second stop signal does), and one made again stays.
        // One after the other: the model is created first, as without the hook.
        TRunFiles created;
        created.Model = hooks.CreationPath(run.Files.Model);
        if (!run.Files.Companion.empty()) created.Companion = hooks.CreationPath(run.Files.Companion);
        run.Open(created, true, source);
    } else {
        run.Open(run.Files, false, source);
    }
    if (hooks.RunStarted) hooks.RunStarted();
    run.Begin();

    bool completed = false;
    try {
        completed = WalkToOutput(*reader, run.Sectors(), *state, options, hooks);
    } catch (const TRunError& error) {
        if (error.Path().empty() && run.EndsWholeAfterDamage()) {
            reader->CloseSource();
            run.FinishAfterDamage();
        }
        throw;
    }
    reader->CloseSource();
    run.Finish(completed, state->Totals);
    if (hooks.RunFinished) hooks.RunFinished(state->Totals);
    return completed ? TRunOutcome::Completed : TRunOutcome::Stopped;
}

}  // namespace

TRunOutcome ConvertFile(const std::string& sourcePath, const std::string& targetPath,
                        const TConversionOptions& options, const TConversionHooks& hooks) {
    if (options.Output == TOutputFormat::Obj) {
        TObjRun obj(ObjPathFor(targetPath), options);
        return RunConversion(sourcePath, obj, options, hooks);
    }
    const std::unique_ptr<TRunOutput> gltf = GltfRunOutput(sourcePath, targetPath, options, hooks);
    return RunConversion(sourcePath, *gltf, options, hooks);
}

}  // namespace vantris
