#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "ConvertFile.h"
#include "Report.h"

namespace vantris::cli {

namespace {

using TClock = std::chrono::steady_clock;

// A few redraws a second are enough for the eye and cost nothing.
constexpr auto RedrawInterval = std::chrono::milliseconds(200);

struct TOutcome {
    bool Failed = false;
    std::string Error;
    std::string Warning;
    std::string Report;  // --check
    std::string ObjPath;
    std::string MtlPath;
    TRunSummary Summary;
    double Seconds = 0;
};

struct TJob {
    std::string Source;
    std::uint64_t Bytes = 0;  // length when the batch began, for the progress bar
    std::atomic<int> Percent{0};
    bool Surveyed = false;  // the warning is known; guarded by the batch's mutex
    bool Done = false;      // guarded by the batch's mutex
    bool WarningShown = false;  // the reporting thread's own
    TOutcome Outcome;
};

std::uint64_t FileLength(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
               ? static_cast<std::uint64_t>(info.st_size)
               : 0;
}

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

TLeafList LeafTypesFor(const TSettings& settings) {
    return settings.Classic ? TLeafList(VantrisClassicLeafTypes) : TLeafList(VantrisLeafTypes);
}

void Check(const TSettings& settings, TJob& job) {
    TOutcome& outcome = job.Outcome;
    try {
        const TLevelSurvey survey = SurveyLevel(job.Source, LeafTypesFor(settings));
        TCheckReport report = CheckReport(job.Source, survey, settings);
        outcome.Report = std::move(report.Text);
        outcome.Failed = !report.Passed;
    } catch (const TRunError& error) {
        outcome.Failed = true;
        outcome.Error = error.what();
    }
}

// `surveyed` is called once the layout is settled, before the long part of the run.
void Convert(const TSettings& settings, TJob& job, const std::function<void()>& surveyed) {
    TOutcome& outcome = job.Outcome;
    const auto start = TClock::now();
    // A source that cannot be surveyed is left to the run, which fails with its own message.
    std::optional<TLevelSurvey> survey;
    std::string surveyError;
    try {
        survey = SurveyLevel(job.Source, LeafTypesFor(settings));
    } catch (const TRunError& error) {
        surveyError = error.what();
    }

    TVertexLayout layout = settings.Layout;
    if (settings.LayoutMode == TLayoutMode::Auto) {
        const auto chosen = survey ? ChooseLayout(*survey) : std::nullopt;
        if (!chosen) {
            outcome.Failed = true;
            outcome.Error = survey ? NoLayoutMessage(*survey) + "; not converted" : surveyError;
            return;
        }
        layout = *chosen;
    } else if (survey) {
        outcome.Warning = LayoutMismatchWarning(*survey, layout, settings.LayoutMode);
    }
    surveyed();

    const std::string target = TargetFor(settings, job.Source);
    outcome.ObjPath = ObjPathFor(target);
    outcome.MtlPath = MtlPathFor(outcome.ObjPath);
    TConversionHooks hooks;
    // Called after every chunk: a relaxed store is all the hot path pays for the bar.
    hooks.ReportProgress = [&job](int percent) { job.Percent.store(percent, std::memory_order_relaxed); };
    hooks.RunFinished = [&outcome](const TRunSummary& summary) { outcome.Summary = summary; };
    try {
        ConvertFile(job.Source, target, ConversionOptionsFor(settings, layout), hooks);
    } catch (const TRunError& error) {
        outcome.Failed = true;
        outcome.Error = error.what();
    }
    outcome.Seconds = SecondsSince(start);
}

class TBatch {
public:
    TBatch(const TSettings& settings, TConsole& console) : Settings(settings), Console(console) {
        for (const std::string& source : settings.Sources) {
            auto job = std::make_unique<TJob>();
            job->Source = source;
            job->Bytes = FileLength(source);
            Jobs.push_back(std::move(job));
        }
    }

    int Run() {
        const auto start = TClock::now();
        unsigned workers = Settings.Jobs ? Settings.Jobs : std::max(1u, std::thread::hardware_concurrency());
        workers = static_cast<unsigned>(std::min<std::size_t>(workers, Jobs.size()));
        const bool drawing = Console.ShowsProgress() && Settings.Action == TAction::Convert;
        // The bar stands before the first run begins, so even a quick batch shows where it was.
        if (drawing) Console.DrawProgress(Frame(start));
        auto lastDraw = TClock::now();
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });

        std::size_t next = 0;
        while (next < Jobs.size()) {
            std::unique_lock lock(Mutex);
            const auto ready = [&] {
                const TJob& job = *Jobs[next];
                return job.Done || (job.Surveyed && !job.WarningShown);
            };
            if (drawing) JobDone.wait_until(lock, lastDraw + RedrawInterval, ready);
            else JobDone.wait(lock, ready);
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
                    if (!job.Outcome.Warning.empty())
                        Console.Err("vantris-cli: warning: " + job.Source + ": " + job.Outcome.Warning);
                }
                if (done) Report(job);
                lock.lock();
                if (!done) break;
                ++next;
            }
            lock.unlock();
            // A line printed above erases the bar; it comes back at the next tick, not sooner.
            if (drawing && next < Jobs.size() && TClock::now() - lastDraw >= RedrawInterval) {
                Console.DrawProgress(Frame(start));
                lastDraw = TClock::now();
            }
        }
        threads.clear();
        Console.ClearProgress();
        if (Jobs.size() > 1) Summarize(start);
        return Failures == 0 ? ExitOk : ExitFailed;
    }

private:
    void Work() {
        for (;;) {
            const std::size_t index = NextJob.fetch_add(1);
            if (index >= Jobs.size()) return;
            TJob& job = *Jobs[index];
            try {
                if (Settings.Action == TAction::Check) Check(Settings, job);
                else Convert(Settings, job, [&] {
                    {
                        std::lock_guard lock(Mutex);
                        job.Surveyed = true;
                    }
                    JobDone.notify_all();
                });
            } catch (const std::exception& error) {
                // Anything but a run's error (memory, say) still fails only this file.
                job.Outcome.Failed = true;
                job.Outcome.Error = error.what();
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

    // A single source keeps the plain "vantris-cli: MESSAGE"; in a batch each line names its file.
    std::string Prefixed(const std::string& source, const std::string& text) const {
        return Jobs.size() > 1 ? source + ": " + text : text;
    }

    void Report(const TJob& job) {
        const TOutcome& outcome = job.Outcome;
        if (!outcome.Report.empty()) {
            if (Settings.Action == TAction::Check && Reported++ > 0) Console.Out("");
            std::string text = outcome.Report;
            if (text.ends_with('\n')) text.pop_back();
            Console.Out(text);
        }
        if (outcome.Failed) {
            ++Failures;
            if (!outcome.Error.empty()) Console.Err("vantris-cli: " + Prefixed(job.Source, outcome.Error));
            return;
        }
        if (Settings.Action != TAction::Convert) return;
        Total.Sectors += static_cast<std::uint32_t>(outcome.Summary.Sectors);
        Total.Vertices += static_cast<std::uint32_t>(outcome.Summary.Vertices);
        Total.FaceLines += outcome.Summary.FaceLines;
        Total.MtlEntries += outcome.Summary.MtlEntries;
        if (!Settings.Quiet)
            Console.Out(ConvertedLine(job.Source, outcome.ObjPath, outcome.MtlPath, outcome.Summary,
                                      outcome.Seconds));
    }

    void Summarize(TClock::time_point start) {
        if (Settings.Quiet) return;
        const std::size_t files = Jobs.size();
        const std::size_t passed = files - Failures;
        char line[256];
        if (Settings.Action == TAction::Check) {
            std::snprintf(line, sizeof line, "%zu files checked: %zu passed, %zu did not", files,
                          passed, Failures);
        } else {
            std::snprintf(line, sizeof line,
                          "%zu files: %zu converted, %zu failed (%llu sectors, %llu vertices, "
                          "%llu faces, %llu materials, %.2f s)",
                          files, passed, Failures, static_cast<unsigned long long>(Total.Sectors),
                          static_cast<unsigned long long>(Total.Vertices),
                          static_cast<unsigned long long>(Total.FaceLines),
                          static_cast<unsigned long long>(Total.MtlEntries), SecondsSince(start));
        }
        Console.Out(line);
    }

    struct TTotals {
        std::uint64_t Sectors = 0;
        std::uint64_t Vertices = 0;
        std::uint64_t FaceLines = 0;
        std::uint64_t MtlEntries = 0;
    };

    const TSettings& Settings;
    TConsole& Console;
    std::vector<std::unique_ptr<TJob>> Jobs;
    std::atomic<std::size_t> NextJob{0};
    std::mutex Mutex;
    std::condition_variable JobDone;
    std::size_t Failures = 0;
    std::size_t Reported = 0;
    TTotals Total;
};

}  // namespace

int RunBatch(const TSettings& settings, TConsole& console) {
    TBatch batch(settings, console);
    return batch.Run();
}

}  // namespace vantris::cli
