// Runs the benchmarks, then prints the ratios the performance goals are stated in. A ratio is
// formed from two benchmarks of the same run. CPU time (the process's, system time included, so
// the writes to a RAM-backed file count) is the steadier figure on a busy machine; real time is
// printed beside it.
#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so saved output stays plain text.
    TRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // With repetitions the last one wins; each is a whole measurement of its own.
            Times[run.run_name.function_name] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        bool header = false;
        for (const vantris::bench::TRatio& ratio : vantris::bench::Ratios()) {
            const auto slow = Times.find(ratio.Numerator);
            const auto fast = Times.find(ratio.Denominator);
            if (slow == Times.end() || fast == Times.end()) continue;
            if (fast->second.Cpu <= 0 || fast->second.Real <= 0) continue;
            if (!header) {
                std::printf("\n  %-60s %6s %6s  %s\n", "ratio (same run)", "cpu", "real", "goal");
                header = true;
            }
            std::printf("  %-60s %6.2f %6.2f  %s\n", ratio.Label, slow->second.Cpu / fast->second.Cpu,
                        slow->second.Real / fast->second.Real, ratio.Goal);
        }
    }

private:
    struct TTimes {
        double Cpu = 0;
        double Real = 0;
    };
    std::map<std::string, TTimes> Times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
