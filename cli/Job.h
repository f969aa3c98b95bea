#pragma once
// One job of a batch: a source, what the reporting thread shows of it while it runs, and what it
// ended with. The batch (Batch.cpp) schedules jobs and prints them in order; Jobs.cpp does each.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Conversion.h"
#include "OutputSet.h"
#include "Sources.h"
#include "TextureJobs.h"

namespace vantris::cli {

using TClock = std::chrono::steady_clock;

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

unsigned WorkerCount(const TSettings& settings);
double SecondsSince(TClock::time_point start);
void FailInSource(TOutcome& outcome, const std::string& source, const std::string& message);
// "File access denied" that says no more yet (no chunk named after it), for a reason to follow.
bool BareAccessDenied(const TRunError& error, bool inSource);

// --check on a level: what it holds and what its conversion would write.
void CheckLevel(const TSettings& settings, TJob& job);
// --check on a dictionary: what it holds.
void CheckDictionaryJob(TJob& job);
// One PNG per texture of a dictionary source, whole or nothing.
void ConvertDictionaryJob(const TSettings& settings, TJob& job, const TBatchInputs& inputs);
// One level's conversion. `surveyed` is called once the reading is settled, before the long part
// of the run.
void ConvertLevel(const TSettings& settings, TJob& job, const std::function<void()>& surveyed,
                  const TTextureCatalogue* catalogue, const TBatchInputs& inputs);

}  // namespace vantris::cli
