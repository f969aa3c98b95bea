// Runs the benchmarks, then prints the ratios the performance goals are stated in. A ratio is
// formed from two benchmarks of the same run, each side the median of its repetitions
// (--benchmark_repetitions=N, best with --benchmark_enable_random_interleaving=true). CPU time
// (the process's, system time included, so the writes to a RAM-backed file count) is the steadier
// figure on a busy machine; real time is printed beside it.
#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so saved output stays plain text.
    TRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            TSamples& samples = Times[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration) {
                samples.Cpu.push_back(run.GetAdjustedCPUTime());
                samples.Real.push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                // With aggregates only, the repetitions arrive as their median alone.
                samples.MedianCpu = run.GetAdjustedCPUTime();
                samples.MedianReal = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        bool header = false;
        for (const vantris::bench::TRatio& ratio : vantris::bench::Ratios()) {
            const auto slow = Times.find(ratio.Numerator);
            const auto fast = Times.find(ratio.Denominator);
            if (slow == Times.end() || fast == Times.end()) continue;
            const double fastCpu = fast->second.CpuMedian();
            const double fastReal = fast->second.RealMedian();
            if (fastCpu <= 0 || fastReal <= 0) continue;
            if (!header) {
                std::printf("\n  %-60s %6s %6s  %s\n", "ratio (same run, medians)", "cpu", "real", "goal");
                header = true;
            }
            std::printf("  %-60s %6.2f %6.2f  %s\n", ratio.Label, slow->second.CpuMedian() / fastCpu,
                        slow->second.RealMedian() / fastReal, ratio.Goal);
        }
    }

private:
    static double Median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    struct TSamples {
        std::vector<double> Cpu;
        std::vector<double> Real;
        double MedianCpu = 0;
        double MedianReal = 0;
        double CpuMedian() const { return Cpu.empty() ? MedianCpu : Median(Cpu); }
        double RealMedian() const { return Real.empty() ? MedianReal : Median(Real); }
    };
    std::map<std::string, TSamples> Times;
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
