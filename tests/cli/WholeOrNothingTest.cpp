// A conversion replaces its OBJ and MTL files whole or not at all: a failed or interrupted run
// leaves the earlier files byte for byte and no temporary file; --keep-partial keeps what the run
// wrote, as the window programs do. A closed or full standard output is a failure, not a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

using TListing = std::vector<std::pair<std::string, std::string>>;

// Every file of the directory with its bytes.
TListing Listing(const fs::path& directory) {
    TListing files;
    for (const auto& entry : fs::directory_iterator(directory))
        files.emplace_back(entry.path().filename().string(),
                           entry.is_regular_file() ? ReadWholeFile(entry.path()) : "<dir>");
    std::sort(files.begin(), files.end());
    return files;
}

// A world cut inside the first sector's positions: the reading runs out there.
void WriteCutWorld(const fs::path& path) {
    TScratchDirectory scratch;
    WriteWorld(scratch / "whole.bsp", {});
    const std::string whole = ReadWholeFile(scratch / "whole.bsp");
    WriteWholeFile(path, whole.substr(0, SectorStructOffsets(whole).at(0) + 12 + 44 + 20));
}

TEST(WholeOrNothingTest, AFailedRunLeavesTheEarlierOutputsAndNoTemporaryFile) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::function<void(const fs::path&)> Prepare;
        std::string Message;
    } cases[] = {
        {"damaged source",
         {"--layout", "plain", "cut.bsp", "-o", "out"},
         {},
         "cut.bsp: Read beyond end of file"},
        {"wrong layout",
         {"--layout", "plain", "normals.bsp", "-o", "out"},
         {},
         "normals.bsp: Invalid floating point operation"},
        {"MTL target is a directory",
         {"--layout", "plain", "plain.bsp", "-o", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out.obj.mtl");
             fs::create_directory(d / "out.obj.mtl");
         },
         "out.obj.mtl (target of plain.bsp): File access denied"},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        WriteCutWorld(directory / "cut.bsp");
        WriteWorld(directory / "normals.bsp", {true, false});
        WriteWorld(directory / "plain.bsp", {}, 9);
        WriteWholeFile(directory / "out.obj", "earlier model\r\n");
        WriteWholeFile(directory / "out.obj.mtl", "earlier library\r\n");
        if (c.Prepare) c.Prepare(directory.Path());
        const TListing earlier = Listing(directory.Path());
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 1) << c.Name;
        EXPECT_TRUE(Contains(result.Err, "\nvantris-cli: " + c.Message) ||
                    result.Err.starts_with("vantris-cli: " + c.Message))
            << c.Name << ": " << result.Err;
        EXPECT_EQ(Listing(directory.Path()), earlier) << c.Name;
    }
}

TEST(WholeOrNothingTest, KeepPartialKeepsWhatTheFailedRunWroteAsTheWindowDoes) {
    TScratchDirectory directory;
    WriteCutWorld(directory / "cut.bsp");
    WriteWholeFile(directory / "out.obj", "earlier model\r\n");
    const TOutputs window = EngineOutputs("cut.bsp", "out", {}, directory.Path());
    ASSERT_EQ(window.Error, "Read beyond end of file");
    WriteWholeFile(directory / "out.obj", "earlier model\r\n");
    const TProgramResult result =
        RunCli({"--layout", "plain", "--keep-partial", "cut.bsp", "-o", "out"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_TRUE(FilesOf(directory / "out.obj") == window);
    EXPECT_TRUE(Contains(window.Obj, "\r\nv "));      // the run wrote part of the model before failing
    EXPECT_EQ(Listing(directory.Path()).size(), 3u);  // cut.bsp, out.obj, out.obj.mtl
}

TEST(WholeOrNothingTest, ASuccessfulRunReplacesTheEarlierOutputsKeepingTheirModeAndLinks) {
    TScratchDirectory directory;
    fs::create_directories(directory / "models");
    WriteWorld(directory / "a.bsp", {});
    WriteWholeFile(directory / "models" / "a.obj", "earlier");
    fs::permissions(directory / "models" / "a.obj",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is a symbolic link: the file it names is replaced, the link stays.
    fs::create_symlink("models/a.obj", directory / "a.obj");
    const TProgramResult result = RunCli({"-q", "a.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(fs::is_symlink(directory / "a.obj"));
    EXPECT_EQ(fs::status(directory / "models" / "a.obj").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const TOutputs written{
        ReadWholeFile(directory / "models" / "a.obj"), ReadWholeFile(directory / "a.obj.mtl"), {}};
    fs::remove(directory / "a.obj");
    EXPECT_TRUE(written == EngineOutputs("a.bsp", "a", StructuredOptions(), directory.Path()));
}

// A world big enough that a signal sent once its OBJ file has received text arrives mid-file.
const fs::path& BigWorld() {
    static TScratchDirectory directory;
    static const fs::path path = [] {
        const fs::path world = directory / "big.bsp";
        std::ofstream file(world, std::ios::binary);
        levelgen::TWorldOptions options;
        options.TargetBytes = 48u << 20;
        levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> piece) {
            file.write(reinterpret_cast<const char*>(piece.data()),
                       static_cast<std::streamsize>(piece.size()));
        });
        return world;
    }();
    return path;
}

// Waits until a file of the directory other than `except` holds at least `bytes` bytes.
bool WaitForTemporaryText(const fs::path& directory, const std::vector<std::string>& except,
                          std::uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            std::error_code ignored;
            if (std::find(except.begin(), except.end(), name) == except.end() &&
                fs::file_size(entry.path(), ignored) >= bytes && !ignored)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(WholeOrNothingTest, AnInterruptedRunLeavesTheEarlierOutputsAndNoTemporaryFile) {
    const struct {
        int Signal;
        const char* Name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        TScratchDirectory directory;
        fs::create_symlink(BigWorld(), directory / "big.bsp");
        WriteWholeFile(directory / "out.obj", "earlier model\r\n");
        WriteWholeFile(directory / "out.obj.mtl", "earlier library\r\n");
        const TListing earlier = Listing(directory.Path());
        TScratchDirectory capture;
        const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        TRunningCli cli({"-q", "big.bsp", "-o", "out"}, directory.Path(), out);
        ::close(out);
        ASSERT_TRUE(WaitForTemporaryText(directory.Path(), {"big.bsp", "out.obj", "out.obj.mtl"}, 1))
            << c.Name;
        cli.Signal(c.Signal);
        const TProgramResult result = cli.Wait();
        EXPECT_EQ(result.Status, 128 + c.Signal) << c.Name;
        EXPECT_EQ(result.Err, "vantris-cli: stopped by " + std::string(c.Name) +
                                  ": 1 file not converted; their targets are left as they were\n");
        EXPECT_EQ(Listing(directory.Path()), earlier) << c.Name;
    }
}

TEST(WholeOrNothingTest, AnInterruptedRunWithKeepPartialKeepsWhatWasWritten) {
    TScratchDirectory directory;
    fs::create_symlink(BigWorld(), directory / "big.bsp");
    WriteWholeFile(directory / "out.obj", "earlier model\r\n");
    TScratchDirectory capture;
    const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    TRunningCli cli({"-q", "--keep-partial", "big.bsp", "-o", "out"}, directory.Path(), out);
    ::close(out);
    // The earlier model is emptied at once; wait for the new text to pass its length.
    ASSERT_TRUE(WaitForTemporaryText(directory.Path(), {"big.bsp", "out.obj.mtl"}, 1 << 20));
    cli.Signal(SIGINT);
    const TProgramResult result = cli.Wait();
    EXPECT_EQ(result.Status, 128 + SIGINT);
    EXPECT_EQ(result.Err,
              "vantris-cli: stopped by SIGINT: 1 file not converted; the files of a stopped run keep what "
              "was written\n");
    const std::string obj = ReadWholeFile(directory / "out.obj");
    EXPECT_TRUE(obj.starts_with("# Model created using Vantris"));
    EXPECT_TRUE(obj.ends_with("\r\n"));  // stopped between chunks, after whole lines
    EXPECT_LT(obj.size(), fs::file_size(BigWorld()) * 3);
    EXPECT_EQ(Listing(directory.Path()).size(), 3u);
}

TEST(WholeOrNothingTest, AClosedReportPipeFailsTheBatchButEveryFileIsConverted) {
    TScratchDirectory directory;
    for (int i = 0; i < 3; ++i)
        WriteWorld(directory / ("level" + std::to_string(i) + ".bsp"), {},
                   20 + static_cast<std::uint64_t>(i));
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);
    TRunningCli cli({"-j", "1", "level0.bsp", "level1.bsp", "level2.bsp"}, directory.Path(), pipeEnds[1]);
    ::close(pipeEnds[1]);
    const TProgramResult result = cli.Wait();
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vantris-cli: standard output: I/O error 32 (Broken pipe)\n");
    for (int i = 0; i < 3; ++i) {
        const std::string name = "level" + std::to_string(i);
        const TOutputs written = FilesOf(directory / (name + ".obj"));
        EXPECT_FALSE(written.Obj.empty()) << name;
        EXPECT_TRUE(written == EngineOutputs(name + ".bsp", name, StructuredOptions(), directory.Path()))
            << name;
    }
}

TEST(WholeOrNothingTest, AFullStandardOutputFailsTheProgram) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const struct {
        std::vector<std::string> Args;
        int Status;
    } cases[] = {
        {{"--check", "a.bsp"}, 1}, {{"a.bsp"}, 1},       {{"--help"}, 1},
        {{"--version"}, 1},        {{"-q", "a.bsp"}, 0},  // nothing to report, nothing lost
    };
    for (const auto& c : cases) {
        TRunningCli cli(c.Args, directory.Path(), full);
        const TProgramResult result = cli.Wait();
        EXPECT_EQ(result.Status, c.Status) << c.Args[0];
        EXPECT_EQ(result.Err, c.Status == 0
                                  ? ""
                                  : "vantris-cli: standard output: I/O error 28 (No space left on device)\n")
            << c.Args[0];
    }
    ::close(full);
}

}  // namespace
}  // namespace vantris::testing
