// Two stop signals back to back while a batch replaces many earlier outputs: wherever they land
// (between a commit's two renames, while a temporary file is being created), every pair of
// targets is either the earlier pair or the new pair whole, and no temporary file is left. The
// race is rare, so the batch is interrupted many times at random moments.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "CliRunner.h"
#include "TestFiles.h"

namespace vantris::faults {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TProgramResult;
using testing::TRunningCli;
using testing::TScratchDirectory;
using testing::WriteWholeFile;

constexpr int Worlds = 200;
constexpr int Tries = 120;

std::string WorldName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "w%03d", i);
    return name;
}

TEST(SignalRaceTest, TwoSignalsBackToBackLeaveEveryPairWholeAndNoTemporaryFile) {
    TScratchDirectory directory(true);
    std::vector<std::string> args{"-q", "-j", "2"};
    for (int i = 0; i < Worlds; ++i) {
        testing::WriteWorld(directory / (WorldName(i) + ".bsp"), {}, 100 + static_cast<std::uint64_t>(i), 2);
        args.push_back(WorldName(i) + ".bsp");
    }
    args.insert(args.end(), {"-d", "out"});
    // The new outputs, from a run left alone; its length bounds the moments the signals are sent at.
    fs::create_directory(directory / "out");
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(TRunningCli(args, directory.Path(), devNull).Wait().Status, 0);
    const auto runMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::vector<std::pair<std::string, std::string>> fresh;
    for (int i = 0; i < Worlds; ++i)
        fresh.emplace_back(ReadWholeFile(directory / "out" / (WorldName(i) + ".obj")),
                           ReadWholeFile(directory / "out" / (WorldName(i) + ".obj.mtl")));

    std::mt19937 random(23);
    int mixed = 0;
    int leftovers = 0;
    std::string leftoverNames;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        fs::remove_all(directory / "out");
        fs::create_directory(directory / "out");
        for (int i = 0; i < Worlds; ++i) {
            WriteWholeFile(directory / "out" / (WorldName(i) + ".obj"), "earlier model\r\n");
            WriteWholeFile(directory / "out" / (WorldName(i) + ".obj.mtl"), "earlier library\r\n");
        }
        TRunningCli cli(args, directory.Path(), devNull);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(runMicroseconds / 10, runMicroseconds)(random)));
        cli.Signal(SIGINT);
        cli.Signal(SIGTERM);
        const TProgramResult result = cli.Wait();
        EXPECT_TRUE(result.Status == 0 || result.Status == 128 + SIGINT || result.Status == 128 + SIGTERM)
            << result.Status << ": " << result.Err;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(directory / "out")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) leftoverNames += " " + name;
            ++files;
        }
        if (files != 2 * Worlds) ++leftovers;
        for (int i = 0; i < Worlds; ++i) {
            const std::string obj = ReadWholeFile(directory / "out" / (WorldName(i) + ".obj"));
            const std::string mtl = ReadWholeFile(directory / "out" / (WorldName(i) + ".obj.mtl"));
            const bool earlier = obj == "earlier model\r\n" && mtl == "earlier library\r\n";
            const bool replaced = obj == fresh[i].first && mtl == fresh[i].second;
            if (!earlier && !replaced) ++mixed;
        }
    }
    ::close(devNull);
    EXPECT_EQ(mixed, 0) << "pairs neither earlier nor new, over " << Tries << " interrupted batches";
    EXPECT_EQ(leftovers, 0) << "batches that left a temporary file, of " << Tries << ":" << leftoverNames;
}

}  // namespace
}  // namespace vantris::faults
