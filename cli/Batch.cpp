#include "Batch.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AsciiCase.h"
#include "Conversion.h"
#include "Interruption.h"
#include "JsonMessages.h"
#include "Messages.h"
#include "OutputSet.h"
#include "Report.h"
#include "Sources.h"
#include "Targets.h"
#include "TextureJobs.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

using TClock = std::chrono::steady_clock;

// A few redraws a second are enough for the eye and cost nothing.
constexpr auto RedrawInterval = std::chrono::milliseconds(200);

struct TOutcome {
    bool Failed = false;
    bool Stopped = false;  // a signal stopped the run, or the batch before the run began
    std::string Error;     // the whole line after "vantris-cli: "
    std::vector<std::string> Warnings;
    std::vector<std::string> LateWarnings;  // said during the run, printed with its report
    std::string Report;                     // --check
    std::string Line;                       // a dictionary's report, in place of a conversion's
    std::size_t Images = 0;                 // PNG files written
    std::string ImagesFrom;                 // the dictionary beside the level that they came from
    TOutputPaths Outputs;                   // the model and its companion (MTL, .bin), as the run names them
    TRunSummary Summary;
    double Seconds = 0;
};

// What a run is doing, for the bar: past the reading the bar stands at 100% while images are
// encoded and the outputs made safe on disk.
enum class TStage { Waiting, Reading, Images, Saving };

const char* StageText(TStage stage) {
    switch (stage) {
        case TStage::Reading:
            return "reading";
        case TStage::Images:
            return "writing images";
        case TStage::Saving:
            return "saving";
        default:
            return "";
    }
}

struct TJob {
    std::string Source;
    TSourceKind Kind = TSourceKind::Level;
    std::uint64_t Bytes = 0;  // length when the batch began, for the progress bar
    std::atomic<int> Percent{0};
    std::atomic<TStage> Stage{TStage::Waiting};  // for the bar: what the run is doing
    bool Surveyed = false;                       // the warning is known; guarded by the batch's mutex
    bool Done = false;                           // guarded by the batch's mutex
    bool WarningShown = false;                   // the reporting thread's own
    std::vector<std::size_t> LeftOut;            // a dictionary's textures whose PNG names others took
    std::optional<std::string> Beside;           // the dictionary beside a level, used without being named
    std::set<std::string> ImagesLeftOut;         // its PNG names (folded) that another dictionary took
    TOutcome Outcome;
};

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

void Check(const TSettings& settings, TJob& job) {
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

// "File access denied" that says no more yet (no chunk named after it), for a reason to follow.
bool BareAccessDenied(const TRunError& error, bool inSource) {
    return error.Kind() == TRunErrorKind::AccessDenied && !(inSource && error.HasChunk());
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

// A file by device and inode where the system tells them, else by `fallback`.
std::string IdentityKey(const std::string& path, const std::string& fallback) {
    const TFileIdentity identity = platform::IdentityOfPath(path);
    return identity.Known ? std::to_string(identity.Device) + ":" + std::to_string(identity.Inode) : fallback;
}

// A folder given as a source: the levels in it are what the user meant.
std::string FolderMessage(const std::string& folder) {
    std::string pattern = folder;
    if (pattern.empty() || platform::NameEnds.find(pattern.back()) == std::string_view::npos)
        pattern += platform::PreferredSeparator;
    return "a folder, not a level; give the levels in it, such as " + pattern + "*.bsp";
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

// `surveyed` is called once the reading is settled, before the long part of the run.
void Convert(const TSettings& settings, TJob& job, const std::function<void()>& surveyed,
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

class TBatch {
public:
    TBatch(const TSettings& settings, TConsole& console, const TTextureCatalogue* catalogue,
           TBatchInputs& inputs)
        : Settings(settings), Console(console), Catalogue(catalogue), Inputs(inputs) {
        for (const std::string& source : settings.Sources) {
            auto job = std::make_unique<TJob>();
            job->Source = source;
            // By name first, so that a damaged .txd is told as a dictionary; else by its first chunk.
            job->Kind = IsDictionarySource(source) && !platform::IsDirectory(source) ? TSourceKind::Dictionary
                                                                                     : KindOfSource(source);
            job->Bytes = platform::RegularFileLength(source);
            Jobs.push_back(std::move(job));
        }
    }

    int Run() {
        const auto start = TClock::now();
        const unsigned workers = WorkerCount(Settings);
        const bool json = Settings.Messages == TMessageForm::Json;
        const bool drawing = (Console.ShowsProgress() || json) && Settings.Action == TAction::Convert;
        const auto draw = [&] {
            if (json)
                Console.Out(JsonProgress(Frame(start)));
            else
                Console.DrawProgress(Frame(start));
        };
        // The bar stands before the first run begins, so even a quick batch shows where it was.
        if (drawing) draw();
        auto lastDraw = TClock::now();
        std::vector<std::jthread> threads;
        HoldStopSignals();
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });
        AcceptStopSignals();

        std::size_t next = 0;
        while (next < Jobs.size()) {
            std::unique_lock lock(Mutex);
            const auto ready = [&] {
                const TJob& job = *Jobs[next];
                return job.Done || (job.Surveyed && !job.WarningShown);
            };
            if (drawing)
                JobDone.wait_until(lock, lastDraw + RedrawInterval, ready);
            else
                JobDone.wait(lock, ready);
            // Reports follow the order of the sources, whichever run ends first. A warning
            // comes as soon as it is known, so a long run on wrong switches can be stopped.
            while (next < Jobs.size()) {
                TJob& job = *Jobs[next];
                const bool warn = job.Surveyed && !job.WarningShown;
                const bool done = job.Done;
                if (!warn && !done) break;
                lock.unlock();
                if (warn) {
                    job.WarningShown = true;
                    for (const std::string& warning : job.Outcome.Warnings)
                        Tell(TMessageKind::Warning, job.Source, EscapedName(job.Source) + ": " + warning);
                }
                if (done) Report(job);
                lock.lock();
                if (!done) break;
                ++next;
            }
            lock.unlock();
            // A line printed above erases the bar; it comes back at the next tick, not sooner.
            if (drawing && next < Jobs.size() && TClock::now() - lastDraw >= RedrawInterval) {
                draw();
                lastDraw = TClock::now();
            }
        }
        threads.clear();
        Console.ClearProgress();
        if (Jobs.size() > 1) Summarize(start);
        if (const int signal = StopSignal()) {
            const std::string stopped = "stopped by " + SignalName(signal) + ": " +
                                        std::to_string(NotConverted) +
                                        (NotConverted == 1 ? " file" : " files");
            if (Settings.Action == TAction::Check)
                Tell(TMessageKind::Error, {}, stopped + " not checked");
            else
                Tell(TMessageKind::Error, {},
                     stopped + " not converted; " +
                         (Settings.KeepPartial ? "the files of a stopped run keep what was written"
                                               : "their targets are left as they were"));
        }
        if (json)
            Console.Out(JsonFinished(Jobs.size(), Jobs.size() - Failures - NotConverted, Failures,
                                     NotConverted, SecondsSince(start)));
        return Failures == 0 && NotConverted == 0 ? ExitOk : ExitFailed;
    }

private:
    void Work() {
        for (;;) {
            const std::size_t index = NextJob.fetch_add(1);
            if (index >= Jobs.size()) return;
            TJob& job = *Jobs[index];
            // A stopped batch starts no more runs; their files count as not converted.
            if (StopSignal() != 0)
                job.Outcome.Stopped = true;
            else
                try {
                    if (job.Kind == TSourceKind::Folder)
                        FailInSource(job.Outcome, job.Source, FolderMessage(job.Source));
                    else if (job.Kind == TSourceKind::Dictionary && Settings.Action == TAction::Check)
                        CheckDictionaryJob(job);
                    else if (Settings.Action == TAction::Check)
                        Check(Settings, job);
                    else if (job.Kind == TSourceKind::Dictionary)
                        ConvertDictionaryJob(Settings, job, Inputs);
                    else
                        Convert(
                            Settings, job,
                            [&] {
                                {
                                    std::lock_guard lock(Mutex);
                                    job.Surveyed = true;
                                }
                                JobDone.notify_all();
                            },
                            Catalogue, Inputs);
                } catch (const std::exception& error) {
                    // Anything but a run's error (memory, say) still fails only this file.
                    FailInSource(job.Outcome, job.Source, error.what());
                }
            {
                std::lock_guard lock(Mutex);
                job.Done = true;
            }
            JobDone.notify_all();
        }
    }

    TProgressFrame Frame(TClock::time_point start) {
        TProgressFrame frame;
        frame.Seconds = SecondsSince(start);
        frame.Files = Jobs.size();
        std::lock_guard lock(Mutex);
        for (const auto& job : Jobs) {
            frame.BytesTotal += job->Bytes;
            // The first run under way, in the order given, names itself and its stage.
            if (const TStage stage = job->Stage.load();
                frame.Activity.empty() && !job->Done && stage != TStage::Waiting)
                frame.Activity = EscapedName(platform::FileNameOf(job->Source)) + ": " + StageText(stage);
            if (job->Done) {
                frame.BytesDone += job->Bytes;
                ++frame.FilesDone;
            } else {
                const auto percent = static_cast<std::uint64_t>(job->Percent.load(std::memory_order_relaxed));
                frame.BytesDone += job->Bytes / 100 * percent + job->Bytes % 100 * percent / 100;
            }
        }
        return frame;
    }

    void Report(const TJob& job) {
        const TOutcome& outcome = job.Outcome;
        for (const std::string& warning : outcome.LateWarnings)
            Tell(TMessageKind::Warning, job.Source, EscapedName(job.Source) + ": " + EscapedName(warning));
        if (!outcome.Report.empty()) {
            if (Settings.Action == TAction::Check && Reported++ > 0) Console.Out("");
            std::string text = outcome.Report;
            if (text.ends_with('\n')) text.pop_back();
            Console.Out(text);
        }
        if (outcome.Failed) {
            ++Failures;
            if (!outcome.Error.empty()) Tell(TMessageKind::Error, job.Source, outcome.Error);
            return;
        }
        if (outcome.Stopped) {
            ++NotConverted;
            return;
        }
        if (Settings.Action != TAction::Convert) return;
        Images += outcome.Images;
        if (Settings.Messages == TMessageForm::Json) {
            Total += outcome.Summary;
            Console.Out(JsonConverted(job.Source, {outcome.Outputs.Primary, outcome.Outputs.Secondary},
                                      outcome.Summary, outcome.Images, outcome.Seconds));
            return;
        }
        if (!outcome.Line.empty()) {
            if (!Settings.Quiet) Console.Out(outcome.Line);
            return;
        }
        Total += outcome.Summary;
        if (Settings.Quiet) return;
        std::string line =
            ConvertedLine(EscapedName(job.Source), EscapedName(outcome.Outputs.Primary),
                          EscapedName(outcome.Outputs.Secondary), outcome.Summary, outcome.Seconds);
        if (outcome.Images > 0)
            line += ", with " + std::to_string(outcome.Images) +
                    (outcome.Images == 1 ? " image" : " images") +
                    (outcome.ImagesFrom.empty() ? std::string() : " from " + EscapedName(outcome.ImagesFrom));
        Console.Out(line);
    }

    void Summarize(TClock::time_point start) {
        if (Settings.Quiet || Settings.Messages == TMessageForm::Json) return;
        const std::size_t files = Jobs.size();
        const std::size_t passed = files - Failures - NotConverted;
        if (Settings.Action == TAction::Check) {
            char line[256];
            std::snprintf(line, sizeof line, "%zu files checked: %zu passed, %zu did not", files, passed,
                          Failures);
            Console.Out(line);
            return;
        }
        std::string text = ConvertedBatchLine(files, passed, Failures, Total, SecondsSince(start));
        if (Images > 0) text += ", " + std::to_string(Images) + (Images == 1 ? " image" : " images");
        if (NotConverted > 0) text += ", " + std::to_string(NotConverted) + " not converted";
        if (Failures + NotConverted > 0)
            text += Settings.KeepPartial ? "; the targets of those keep what was written"
                                         : "; the targets of those are left as they were";
        Console.Out(text);
    }

public:
    // Texture names of dictionary sources claim their PNG files in source order: a later texture
    // whose file one folder already gets from an earlier one is left out, with a warning.
    void ClaimImageNames() {
        // By folder and folded PNG name: who writes it, and from which dictionary file.
        struct TClaim {
            std::string Dictionary;  // its identity
            bool ForLevel = false;   // a level's dictionary beside it, not a dictionary source
            std::string Text;
        };
        std::map<std::pair<std::string, std::string>, TClaim> claimed;
        const bool besideDictionaries = Settings.Action == TAction::Convert && !Settings.NoTextures &&
                                        Settings.TextureDictionaries.empty();
        // Folders that get the images of more than one level's dictionary: there a level claims
        // only the names its materials use, which takes a survey of it first.
        std::map<std::string, std::set<std::string>> dictionariesOfFolder;
        for (auto& job : Jobs) {
            if (job->Kind == TSourceKind::Dictionary && Settings.Action == TAction::Convert)
                dictionariesOfFolder[FolderKeyOf(*job)].insert(IdentityKey(job->Source, job->Source));
            if (job->Kind != TSourceKind::Level || !besideDictionaries) continue;
            job->Beside = DictionaryBeside(job->Source);
            if (!job->Beside) continue;
            dictionariesOfFolder[FolderKeyOf(*job)].insert(IdentityKey(*job->Beside, *job->Beside));
            // Read by the run like a --textures dictionary: never one of its outputs.
            Inputs.Add(*job->Beside, "the dictionary " + EscapedName(*job->Beside));
        }
        for (auto& job : Jobs) {
            const bool dictionary =
                job->Kind == TSourceKind::Dictionary && Settings.Action == TAction::Convert;
            if (!dictionary && !job->Beside) continue;
            if (dictionary) job->Surveyed = true;  // its warnings are known before it starts
            const std::string& path = dictionary ? job->Source : *job->Beside;
            std::vector<std::string> names, damage;
            try {
                TOpenDictionary opened = OpenDictionary(path);
                // A damaged dictionary source is written whole or not at all: it takes no name
                // from a good one, and its run fails with its own message. Of a level's
                // dictionary only its damaged textures claim nothing.
                if (dictionary && opened.Damaged()) continue;
                names = std::move(opened.Names);
                damage = std::move(opened.Damage);
            } catch (const TRunError&) {
                continue;  // the job fails, or warns, with its own message
            }
            const std::string folder = BesideTarget(TargetFor(Settings, job->Source), "");
            const std::string folderKey = FolderKeyOf(*job);
            const std::string dictionaryKey = IdentityKey(path, path);
            std::optional<std::set<std::string>> used;
            if (!dictionary && dictionariesOfFolder[folderKey].size() > 1) {
                used.emplace();
                try {
                    for (const TSurveyedTexture& texture : TexturesInUse(SurveyLevel(job->Source).Contents))
                        used->insert(AsciiLowerCase(texture.Name));
                } catch (const TRunError&) {
                    // The run fails with its own message.
                }
            }
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (used && !used->contains(AsciiLowerCase(names[i]))) continue;
                if (!damage[i].empty()) continue;
                const std::string file = PngNameFor(names[i]);
                const auto [at, fresh] = claimed.emplace(std::pair{folderKey, platform::FoldedName(file)},
                                                         TClaim{dictionaryKey, !dictionary,
                                                                folder + file + " is written from " + path +
                                                                    "'s \"" + names[i] + "\", given first"});
                if (fresh) continue;
                // The same dictionary gives the same bytes: a level's beside it and that dictionary
                // given as a source too (both dropped on the program), or two levels sharing one.
                if (at->second.Dictionary == dictionaryKey && (!dictionary || at->second.ForLevel)) continue;
                if (dictionary) {
                    job->LeftOut.push_back(i);
                    job->Outcome.Warnings.push_back("texture \"" + names[i] +
                                                    "\" is left out: " + at->second.Text);
                } else if (job->ImagesLeftOut.insert(platform::FoldedName(file)).second) {
                    job->Outcome.Warnings.push_back("texture \"" + names[i] + "\" of " + path +
                                                    " is left out: " + at->second.Text +
                                                    "; give each level a folder of its own (-d)");
                }
            }
        }
    }

private:
    // The folder a job's images go to, by identity.
    std::string FolderKeyOf(const TJob& job) const {
        const std::string folder = BesideTarget(TargetFor(Settings, job.Source), "");
        return IdentityKey(folder.empty() ? "." : folder, folder);
    }

    void Tell(TMessageKind kind, const std::string& source, const std::string& text) {
        cli::Tell(Console, Settings.Messages, kind, source, text);
    }

    const TSettings& Settings;
    TConsole& Console;
    const TTextureCatalogue* Catalogue;
    TBatchInputs& Inputs;  // grows by the dictionaries found beside levels
    std::vector<std::unique_ptr<TJob>> Jobs;
    std::atomic<std::size_t> NextJob{0};
    std::mutex Mutex;
    std::condition_variable JobDone;
    std::size_t Failures = 0;
    std::size_t NotConverted = 0;  // stopped by a signal
    std::size_t Reported = 0;
    std::size_t Images = 0;  // of the runs converted
    TRunSummary Total;       // of the runs converted
};

}  // namespace

int RunBatch(const TSettings& settings, TConsole& console) {
    // Said once for the batch, not once for each file that could not be written there.
    if (settings.Action == TAction::Convert && settings.Directory &&
        !platform::IsDirectory(*settings.Directory)) {
        const std::string folder = EscapedName(*settings.Directory);
        if (platform::KindOfPath(*settings.Directory) == platform::TFileKind::Missing)
            Tell(console, settings.Messages, TMessageKind::Error, {},
                 "the output folder " + folder + " (-d) does not exist; create it first (mkdir " + folder +
                     ") or give another; nothing converted");
        else
            Tell(console, settings.Messages, TMessageKind::Error, {},
                 folder + " (-d) is not a folder; nothing converted");
        return ExitUsage;
    }
    if (settings.Action == TAction::Convert) {
        if (const std::string refusal = RefusedTargets(settings); !refusal.empty()) {
            Tell(console, settings.Messages, TMessageKind::Error, {}, refusal + "; nothing converted");
            return ExitUsage;
        }
    }
    // The --textures dictionaries are read once for the whole batch; one that cannot be read
    // stops the batch before anything is converted.
    std::unique_ptr<TTextureCatalogue> catalogue;
    if (!settings.TextureDictionaries.empty()) {
        try {
            catalogue = std::make_unique<TTextureCatalogue>(settings.TextureDictionaries);
        } catch (const TRunError& error) {
            std::string message = DescribeRunError(error, true);
            if (BareAccessDenied(error, true) && platform::IsDirectory(error.Path()))
                message += " (the dictionary is a directory)";
            Tell(console, settings.Messages, TMessageKind::Error, error.Path(),
                 FailureLine(error.Path(), {}, message) + "; nothing converted");
            return ExitFailed;
        }
        for (const std::string& warning : catalogue->Warnings())
            Tell(console, settings.Messages, TMessageKind::Warning, {}, EscapedName(warning));
    }
    // No run writes over what any run of the batch reads.
    TBatchInputs inputs;
    for (const std::string& source : settings.Sources)
        inputs.Add(source, "the source " + EscapedName(source));
    for (const std::string& dictionary : settings.TextureDictionaries)
        inputs.Add(dictionary, "the dictionary " + EscapedName(dictionary));
    InstallInterruptionHandlers();
    TBatch batch(settings, console, catalogue.get(), inputs);
    batch.ClaimImageNames();
    return batch.Run();
}

}  // namespace vantris::cli
