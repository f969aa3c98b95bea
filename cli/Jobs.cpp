#include "Job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Interruption.h"
#include "Messages.h"
#include "OutputSet.h"
#include "Report.h"
#include "Targets.h"
#include "TextureJobs.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

// Why an output was refused: the run's own reasons first, then the system's.
std::string TargetRefusalReason(const TOutcome& outcome, const std::string& source, const TRunError& error,
                                const std::string& failedPath) {
    const TFileIdentity target = platform::IdentityOfPath(failedPath);
    if (target.SameFileAs(platform::IdentityOfPath(source))) return "the target is the source itself";
    if (failedPath == outcome.Outputs.Secondary &&
        target.SameFileAs(platform::IdentityOfPath(outcome.Outputs.Primary)))
        return outcome.Outputs.Secondary.ends_with(".mtl")
                   ? "the MTL target is the OBJ target itself"
                   : "the .bin target is the .gltf target " + EscapedName(outcome.Outputs.Primary) +
                         " itself";
    if (platform::FollowLinks(failedPath).ThroughProcessFiles)
        return "the target is a link to a process's open file, which is never replaced";
    switch (platform::KindOfPath(failedPath)) {
        case platform::TFileKind::NamedPipe:
            return "the target is a named pipe, which is never replaced by a file";
        case platform::TFileKind::CharacterDevice:
        case platform::TFileKind::BlockDevice:
            return "the target is a device, which is never replaced by a file";
        case platform::TFileKind::Socket:
        case platform::TFileKind::Other:
            return "the target is not a regular file, and is never replaced by one";
        default:
            break;
    }
    if (platform::IsReadOnlyFile(failedPath)) return "the target is read-only";
    return error.ErrorNumber() > 0 ? platform::DescribeSystemError(error.ErrorNumber()) : std::string();
}

// The line for a failed run: the output it names, when the failure was an output's (`inOutput`:
// `failedPath` is one of the run's members), else the source.
void FailRun(TOutcome& outcome, const std::string& source, const TRunError& error,
             const std::string& failedPath, bool inOutput) {
    std::string message = DescribeRunError(error, !inOutput);
    if (error.Kind() == TRunErrorKind::InvalidFilename && inOutput) {
        const std::string folder = platform::FolderOf(failedPath);
        if (!platform::IsDirectory(folder))
            message += " (the folder " + EscapedName(folder) + " does not exist)";
    }
    if (BareAccessDenied(error, !inOutput)) {
        std::string reason;
        if (inOutput)
            reason = TargetRefusalReason(outcome, source, error, failedPath);
        else if (platform::IsDirectory(source))
            reason = "the source is a directory";
        else if (error.ErrorNumber() > 0)
            reason = platform::DescribeSystemError(error.ErrorNumber());
        if (!reason.empty()) message += " (" + reason + ")";
    }
    outcome.Failed = true;
    outcome.Error = FailureLine(source, inOutput ? failedPath : std::string(), message);
}

// The window programs' rules decide how such a run ends; what the structured reading finds is
// told beside it.
std::vector<std::string> SwitchedReadingWarnings(const TLevelSurvey& survey, const TSettings& settings) {
    std::vector<std::string> warnings;
    if (std::string warning = LayoutMismatchWarning(survey.Layouts, settings.Layout, settings.LayoutMode);
        !warning.empty())
        warnings.push_back(std::move(warning));
    if (std::string damage = StructuredFailure(survey); !damage.empty())
        warnings.push_back(std::move(damage));
    return warnings;
}

// The dictionary beside a level, read, or none: none there, none fit for the output, or one that
// cannot be read (a warning says so; the level is converted without its images).
std::unique_ptr<TTextureCatalogue> BesideDictionary(const TSettings& settings,
                                                    const std::optional<std::string>& path, bool structured,
                                                    TOutputFormat output, TOutcome& outcome) {
    if (!path) return nullptr;
    // The window programs' MTL file names TEXTURE plus --ext: PNG images are those files only
    // when --ext is .png.
    if (!structured && output == TOutputFormat::Obj && settings.Extension != ".png") {
        outcome.Warnings.push_back("the texture dictionary beside it, " + EscapedName(*path) +
                                   ", is not used: the MTL file names \"" + EscapedName(settings.Extension) +
                                   "\" images and its images are PNG (give --ext .png, or --textures)");
        return nullptr;
    }
    try {
        return std::make_unique<TTextureCatalogue>(std::vector<std::string>{*path});
    } catch (const TRunError& error) {
        outcome.Warnings.push_back("the texture dictionary beside it, " + EscapedName(*path) +
                                   ", cannot be read (" + DescribeRunError(error, true) +
                                   "); the model is written without its images");
        return nullptr;
    }
}

// "park.obj and park.obj.mtl keep what the file holds before it".
std::string KeptPartLine(const std::string& primary, const std::string& secondary) {
    return EscapedName(primary) +
           (secondary.empty() ? " keeps" : " and " + EscapedName(secondary) + " keep") +
           " what the file holds before it";
}

// Names the first few textures; the rest as a count.
std::string ImagesNotFoundWarning(const std::vector<std::string>& names) {
    constexpr std::size_t Named = 8;
    std::string text = names.size() == 1 ? "1 texture has" : std::to_string(names.size()) + " textures have";
    text +=
        " no image to embed (no dictionary used holds it, and no such file is beside the target or "
        "the source), shown with a magenta and black stand-in: ";
    for (std::size_t i = 0; i < names.size() && i < Named; ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
    if (names.size() > Named) text += " and " + std::to_string(names.size() - Named) + " more";
    return text;
}

// One level's conversion, in named steps: made, it has settled the file's reading; Prepare settles
// what the run writes before any output exists, Run converts with the run's replacements
// (temporary outputs, hooks, images), and Fail tells a failure in the one line the batch prints.
class TLevelRun {
public:
    TLevelRun(const TSettings& settings, TJob& job, const TBatchInputs& inputs)
        : Settings(settings),
          Job(job),
          Outcome(job.Outcome),
          Inputs(inputs),
          Choice(ChooseReading(job.Source, SwitchedReading(settings))) {}

    // The reading's warnings, the options, the outputs' names and the images; false when the
    // reading refuses the file (the outcome says why).
    bool Prepare(const TTextureCatalogue* catalogue);
    // Refused before anything is created, rather than after the model is: false when a name is
    // longer than its file system takes.
    bool NamesFit();
    void Run();

private:
    void TellSurveyWarnings();
    void PlanImages(const TTextureCatalogue* catalogue);
    // The hooks through which the run writes temporaries, reports progress and takes warnings.
    TConversionHooks Replacements();
    // After the walk: images finished, then the set committed or, for a stopped run, discarded.
    void Finish(TRunOutcome run);
    void Fail(const TRunError& error);

    const TSettings& Settings;
    TJob& Job;
    TOutcome& Outcome;
    const TBatchInputs& Inputs;
    TReadingChoice Choice;
    TConversionOptions Options;
    std::string Target;
    // Everything the run writes is one set (with --keep-partial, its images alone); made once the
    // outputs are named.
    std::optional<TOutputSet> Set;
    // Without --textures (or --no-textures), the dictionary beside the level, when there is one.
    std::unique_ptr<TTextureCatalogue> Beside;
    bool RewriteMtl = true;
    // The images the materials use are written beside the model on a thread of their own.
    std::optional<TWorldImages> Images;
    std::string SecondaryWritten;  // the companion's name as the run creates it
};

bool TLevelRun::Prepare(const TTextureCatalogue* catalogue) {
    // Refused before any output is created: nothing would be converted completely. Asked to keep
    // what a failed run wrote, the run goes as far as the damage and fails there.
    if (!Choice.Refusal.empty() && !Settings.KeepPartial) {
        FailInSource(Outcome, Job.Source, Choice.Refusal);
        return false;
    }
    TellSurveyWarnings();
    Options = ConversionOptionsFor(Settings, Choice.Reading);
    // Several runs at once use the cores already: a writer thread per run would only compete.
    Options.WriteBehind = WorkerCount(Settings) == 1;
    Target = TargetFor(Settings, Job.Source);
    Outcome.Outputs = OutputPathsFor(Settings, Target);
    Set.emplace(Inputs, Job.Source);
    PlanImages(catalogue);
    // The run needs no material's texture: a long list's table would only stay beside its own.
    if (Choice.Survey) {
        // Released, not only emptied: `= {}` keeps a vector's memory.
        std::vector<std::int32_t>().swap(Choice.Survey->Contents.MaterialTextures);
        std::vector<std::string>().swap(Choice.Survey->Contents.TextureNames);
    }
    return true;
}

void TLevelRun::TellSurveyWarnings() {
    if (!Choice.Survey) return;
    // Before those the batch found ahead of the run (images another dictionary writes).
    std::vector<std::string> warnings =
        Choice.Reading.Structured ? StructuredWarnings(Choice.Survey->Contents, Choice.Survey->Layouts)
                                  : SwitchedReadingWarnings(*Choice.Survey, Settings);
    Outcome.Warnings.insert(Outcome.Warnings.begin(), warnings.begin(), warnings.end());
}

void TLevelRun::PlanImages(const TTextureCatalogue* catalogue) {
    if (!catalogue && !Settings.NoTextures && Settings.TextureDictionaries.empty()) {
        Beside = BesideDictionary(Settings, Job.Beside, Choice.Reading.Structured, Options.Output, Outcome);
        catalogue = Beside.get();
        if (Beside)
            Outcome.Warnings.insert(Outcome.Warnings.end(), Beside->Warnings().begin(),
                                    Beside->Warnings().end());
        // The window programs' reading writes their MTL file byte for byte; the images beside it
        // are the files its map_Kd lines name.
        RewriteMtl = Choice.Reading.Structured;
    }
    if (!catalogue) return;
    Images.emplace(*catalogue,
                   Choice.Survey ? TexturesInUse(Choice.Survey->Contents) : std::vector<TSurveyedTexture>{},
                   Outcome.Outputs.Primary, *Set, ImageThreads(WorkerCount(Settings)), Job.ImagesLeftOut);
    Outcome.Warnings.insert(Outcome.Warnings.end(), Images->Warnings().begin(), Images->Warnings().end());
    // glTF names the images itself, or takes their bytes into its buffer.
    if (Options.Output != TOutputFormat::Obj) {
        Options.DictionaryImages = &*Images;
        if (Options.EmbedTextures) Images->EmbedInModel();
    }
}

bool TLevelRun::NamesFit() {
    for (const std::string* path : {&Outcome.Outputs.Primary, &Outcome.Outputs.Secondary}) {
        if (path->empty()) continue;
        if (const int error = platform::NameTooLong(*path)) {
            FailRun(Outcome, Job.Source, SystemRunError(error, *path), *path, true);
            return false;
        }
    }
    return true;
}

TConversionHooks TLevelRun::Replacements() {
    TConversionHooks hooks;
    SecondaryWritten = Outcome.Outputs.Secondary;
    if (!Settings.KeepPartial) {
        hooks.CreationPath = [this](const std::string& path) {
            std::string created = Set->CreateTemporary(
                path, path == Outcome.Outputs.Primary ? TMemberRole::Model : TMemberRole::Companion);
            if (path == Outcome.Outputs.Secondary) SecondaryWritten = created;
            return created;
        };
    }
    // Called after every chunk: a relaxed store is all the hot path pays for the bar.
    hooks.ReportProgress = [&job = Job](int percent) {
        job.Percent.store(percent, std::memory_order_relaxed);
    };
    hooks.StopRequested = [] { return StopSignal() != 0; };
    hooks.StopWithinChunk = true;
    hooks.RunFinished = [&outcome = Outcome](const TRunSummary& summary) { outcome.Summary = summary; };
    hooks.Warning = [&outcome = Outcome](const std::string& warning) {
        outcome.LateWarnings.push_back(warning);
    };
    hooks.ImagesNotFound = [&outcome = Outcome](const std::vector<std::string>& names) {
        outcome.LateWarnings.push_back(ImagesNotFoundWarning(names));
    };
    return hooks;
}

void TLevelRun::Run() {
    const TConversionHooks hooks = Replacements();
    try {
        if (Images) Images->Start();
        Finish(ConvertFile(Job.Source, Target, Options, hooks));
    } catch (const TRunError& error) {
        Fail(error);
    }
}

void TLevelRun::Finish(TRunOutcome run) {
    if (Images) {
        Job.Stage = TStage::Images;
        Images->Finish();
    }
    Job.Stage = TStage::Saving;
    if (run == TRunOutcome::Stopped || StopSignal() != 0) {
        Outcome.Stopped = true;
        if (Images) Images->Abandon();
        Set->Discard();
        return;
    }
    if (Images) {
        if (Options.Output == TOutputFormat::Obj && RewriteMtl)
            Images->RewriteMtl(SecondaryWritten, Settings.Extension);
        Outcome.Images = Images->Count();
        if (Beside && Outcome.Images > 0) Outcome.ImagesFrom = Beside->Paths().front();
    }
    // Embedded images were copied into the model: their scratch files go.
    Set->Commit();
}

void TLevelRun::Fail(const TRunError& error) {
    const std::string failedPath = Set->FinalPathOf(error.Path());
    if (Images) Images->Abandon();
    Set->Discard();
    const TOutputPaths& outputs = Outcome.Outputs;
    // A wait for a named pipe's reader that the stop ended.
    if (StopSignal() != 0 && error.Kind() == TRunErrorKind::SystemError && error.ErrorNumber() == EINTR) {
        Outcome.Stopped = true;
    } else if (Images && Images->DictionaryFailed()) {
        // A dictionary that fails to decode is named as a source is.
        Outcome.Failed = true;
        Outcome.Error = FailureLine(error.Path(), {}, DescribeRunError(error, true));
    } else if (!Choice.Refusal.empty() && error.Path().empty()) {
        // The damage the survey found, told as it would have been without --keep-partial.
        FailInSource(Outcome, Job.Source,
                     Choice.Refusal + "; " + KeptPartLine(outputs.Primary, outputs.Secondary));
    } else {
        // Whatever names a path other than the source is one of the set's (refused ones too).
        const bool inOutput =
            !failedPath.empty() &&
            (failedPath != Job.Source || failedPath == outputs.Primary || failedPath == outputs.Secondary);
        FailRun(Outcome, Job.Source, error, failedPath, inOutput);
    }
}

}  // namespace

unsigned WorkerCount(const TSettings& settings) {
    const unsigned workers = settings.Jobs ? settings.Jobs : platform::AvailableProcessors();
    return static_cast<unsigned>(std::min<std::size_t>(workers, settings.Sources.size()));
}

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

void FailInSource(TOutcome& outcome, const std::string& source, const std::string& message) {
    outcome.Failed = true;
    outcome.Error = FailureLine(source, {}, message);
}

void CheckLevel(const TSettings& settings, TJob& job) {
    TOutcome& outcome = job.Outcome;
    try {
        const std::optional<TReading> switched = SwitchedReading(settings);
        // The faces line tells the structured reading's rule: its own conversion walk below counts
        // them; a switched reading writes by another rule, so for it the survey counts them.
        TSurveyOptions options;
        options.CountFaces = switched.has_value();
        TLevelSurvey survey = SurveyLevel(job.Source, options);
        KeepListedMaterialsOnly(survey.Contents);
        TFaceCoverage faces = survey.Faces;
        // The walk the conversion runs, counted, so that the report tells what that conversion
        // writes rather than whether the sizes fit (the window programs' reading), and what the
        // survey does not read, such as a float no output can take (either reading). A file the
        // survey found damaged is refused before the structured reading converts anything.
        std::optional<TSwitchedWalk> walked;
        if (switched || StructuredFailure(survey).empty()) {
            TConversionHooks hooks;
            hooks.StopRequested = [] { return StopSignal() != 0; };
            hooks.StopWithinChunk = true;
            walked.emplace();
            try {
                walked->Written = CountConversion(
                    job.Source,
                    ConversionOptionsFor(settings, switched ? *switched : StructuredReadingOf(survey)),
                    hooks);
                if (!walked->Written.Completed) {
                    outcome.Stopped = true;
                    return;
                }
                if (!switched) {
                    const TWrittenCounts& written = walked->Written;
                    faces = {.Counted = true,
                             .WrittenOnce = written.TrianglesInOneMesh,
                             .NotWritten = written.TrianglesInNoMesh,
                             .InSeveralMeshes = written.TrianglesInSeveralMeshes};
                }
            } catch (const TRunError& error) {
                walked->Failure = DescribeRunError(error, true);
            }
        }
        TCheckReport report = CheckReport(job.Source, survey.Contents, survey.Layouts, faces, settings,
                                          walked ? &*walked : nullptr);
        outcome.Report = std::move(report.Text);
        outcome.Failed = !report.Passed;
    } catch (const TRunError& error) {
        FailInSource(outcome, job.Source, DescribeRunError(error, true));
    }
}

// "File access denied" that says no more yet (no chunk named after it), for a reason to follow.
bool BareAccessDenied(const TRunError& error, bool inSource) {
    return error.Kind() == TRunErrorKind::AccessDenied && !(inSource && error.HasChunk());
}

// --check on a dictionary: what it holds.
void CheckDictionaryJob(TJob& job) {
    TOutcome& outcome = job.Outcome;
    const TDictionaryReport report = DictionaryReport(job.Source);
    outcome.Report = report.Text;
    outcome.Failed = !report.Passed;
}

// One PNG per texture of a dictionary source, whole or nothing.
void ConvertDictionaryJob(const TSettings& settings, TJob& job, const TBatchInputs& inputs) {
    TOutcome& outcome = job.Outcome;
    job.Stage = TStage::Images;
    const auto start = TClock::now();
    try {
        const TDictionaryRun run = ConvertDictionary(job.Source, TargetFor(settings, job.Source), job.LeftOut,
                                                     ImageThreads(WorkerCount(settings)), inputs);
        outcome.Stopped = run.Stopped;
        outcome.Images = run.Written;
        const std::string folder = BesideTarget(TargetFor(settings, job.Source), "");
        outcome.Line = EscapedName(job.Source) + ": wrote " + std::to_string(run.Written) +
                       (run.Written == 1 ? " image" : " images") + " into " +
                       (folder.empty() ? std::string("the current folder") : EscapedName(folder));
    } catch (const TRunError& error) {
        const bool inSource = error.Path().empty() || error.Path() == job.Source;
        FailRun(outcome, job.Source, error, inSource ? std::string() : error.Path(), !inSource);
    }
    outcome.Seconds = SecondsSince(start);
    if (!outcome.Line.empty()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, " (%.2f s)", outcome.Seconds);
        outcome.Line += seconds;
    }
}

void ConvertLevel(const TSettings& settings, TJob& job, const std::function<void()>& surveyed,
                  const TTextureCatalogue* catalogue, const TBatchInputs& inputs) {
    const auto start = TClock::now();
    job.Stage = TStage::Reading;
    TLevelRun run(settings, job, inputs);
    if (!run.Prepare(catalogue)) return;
    surveyed();
    if (!run.NamesFit()) return;
    run.Run();
    job.Outcome.Seconds = SecondsSince(start);
}

}  // namespace vantris::cli
