#include "Batch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <exception>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AsciiCase.h"
#include "Interruption.h"
#include "Job.h"
#include "JsonMessages.h"
#include "Messages.h"
#include "Report.h"
#include "Targets.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

// A few redraws a second are enough for the eye and cost nothing.
constexpr auto RedrawInterval = std::chrono::milliseconds(200);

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
                        CheckLevel(Settings, job);
                    else if (job.Kind == TSourceKind::Dictionary)
                        ConvertDictionaryJob(Settings, job, Inputs);
                    else
                        ConvertLevel(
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
