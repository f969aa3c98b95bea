// The whole engine on a generated world held on a RAM-backed file system, next to the I/O floor:
// reading the same world and writing as many bytes as the conversion produced, in large blocks.
// Both sides remove their outputs untimed before each pass, so neither pays for emptying a file.
#include "Conversion.h"
#include "LevelGenerator.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t WorldBytes = 64ull << 20;

// /dev/shm when it has room for the world and its output (about three times the world), else
// the temporary directory.
std::string WorkDirectory() {
    struct statvfs info {};
    // f_bavail counts blocks of f_frsize bytes open to ordinary users. The bar is 4 * 64 MiB =
    // 268,435,456 bytes, one world's size above the estimate; a failed statvfs falls through to
    // the temporary directory.
    if (::statvfs("/dev/shm", &info) == 0 && info.f_bavail * info.f_frsize > 4 * WorldBytes)
        return "/dev/shm";
    const char* temporary = std::getenv("TMPDIR");
    return temporary != nullptr ? temporary : "/tmp";
}

// Owns the generated world on disk: the constructor writes it, the destructor deletes it together
// with the outputs. The process id in the names keeps two benchmark processes running at once out
// of each other's files.
class TWorld {
public:
    TWorld() {
        const std::string directory = WorkDirectory();
        const std::string stem = directory + "/vantris-bench-" + std::to_string(::getpid());
        Source = stem + ".bsp";
        Target = stem + ".obj";
        Copy = stem + ".copy";
        vantris::levelgen::TWorldOptions options;
        options.Seed = 1;
        options.TargetBytes = WorldBytes;
        options.MaxVertices = 65535;
        options.Materials = 64;
        options.MaterialsPerSector = 8;
        std::FILE* file = std::fopen(Source.c_str(), "wb");
        if (file == nullptr) throw std::runtime_error("cannot create " + Source);
        vantris::levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
                throw std::runtime_error("cannot write " + Source);
        });
        // Closing flushes stdio's buffer, so the engine and the floor can then read the file by
        // its path.
        std::fclose(file);
        std::fprintf(stderr, "world: %s\n", Source.c_str());
    }
    ~TWorld() {
        RemoveOutputs();
        ::unlink(Source.c_str());
    }
    // The results of unlink are ignored because a file may not exist yet, as before the first
    // pass.
    void RemoveOutputs() const {
        ::unlink(Target.c_str());
        ::unlink((Target + ".mtl").c_str());
        ::unlink(Copy.c_str());
    }
    static std::uint64_t FileBytes(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }
    std::uint64_t OutputBytes() const { return FileBytes(Target) + FileBytes(Target + ".mtl"); }

    std::string Source;
    std::string Target;
    std::string Copy;
};

// Built on the first call, so a run filtered to other benchmarks generates no world; later calls,
// repetitions included, share it, and its files go at normal exit.
TWorld& World() {
    static TWorld world;
    return world;
}

// Output bytes of one conversion, found once so the floor writes as much as the engine does.
std::uint64_t ConvertedBytes() {
    // Both benchmarks ask for this before their timed loop, so the extra conversion is not
    // measured. The outputs are removed again afterwards; only their total length is kept.
    static const std::uint64_t bytes = [] {
        World().RemoveOutputs();
        vantris::ConvertFile(World().Source, World().Target, {});
        const std::uint64_t total = World().OutputBytes();
        World().RemoveOutputs();
        return total;
    }();
    return bytes;
}

void ConvertWorld(benchmark::State& state) {
    const std::uint64_t outputBytes = ConvertedBytes();
    for (auto _ : state) {
        state.PauseTiming();
        World().RemoveOutputs();
        state.ResumeTiming();
        vantris::ConvertFile(World().Source, World().Target, {});
    }
    World().RemoveOutputs();
    // Both benchmarks count source bytes here, which keeps their bytes-per-second figures
    // comparable; the counter below tells what was written.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(TWorld::FileBytes(World().Source)));
    // kIsRate divides the value by the elapsed time: 50,000,000 output bytes over 10 iterations
    // give 500, and 2 seconds make that 250 MB/s.
    state.counters["output_MB/s"] =
        benchmark::Counter(static_cast<double>(outputBytes) / 1e6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void IoFloor(benchmark::State& state) {
    const std::uint64_t outputBytes = ConvertedBytes();
    constexpr std::size_t Block = 1 << 20;
    std::vector<char> buffer(Block, 'v');
    for (auto _ : state) {
        state.PauseTiming();
        World().RemoveOutputs();
        state.ResumeTiming();
        const int input = ::open(World().Source.c_str(), O_RDONLY);
        while (::read(input, buffer.data(), Block) > 0) {
        }
        ::close(input);
        const int output = ::open(World().Copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The last block is cut to fit: 2,500,000 bytes go out as 1,048,576 twice, then 402,848.
        for (std::uint64_t left = outputBytes; left > 0;) {
            const std::size_t take = left < Block ? static_cast<std::size_t>(left) : Block;
            if (::write(output, buffer.data(), take) != static_cast<ssize_t>(take)) {
                // TRatioReporter skips a run marked with an error, so a floor cut short enters no
                // ratio.
                state.SkipWithError("write failed");
                break;
            }
            left -= take;
        }
        ::close(output);
    }
    World().RemoveOutputs();
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(TWorld::FileBytes(World().Source)));
    state.counters["output_MB/s"] =
        benchmark::Counter(static_cast<double>(outputBytes) / 1e6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Initialising this constant registers both benchmarks before main runs them. The names must match
// the pair in BenchRatios.h.
[[maybe_unused]] const bool Registered = [] {
    benchmark::RegisterBenchmark("Engine/ConvertFile", ConvertWorld)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Engine/IoFloor", IoFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace
