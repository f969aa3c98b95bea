// A conversion replaces its OBJ and MTL files whole or not at all: a failed or interrupted run
// leaves the earlier files byte for byte and no temporary file; --keep-partial keeps what the run
// wrote, as the window programs do. A closed or full standard output is a failure, not a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fstream>
#include <thread>

#include "CliRunner.h"
#include "LevelWriter.h"
#include "StreamBuilder.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// Returns whether chattr succeeded. Changing this attribute needs privilege and a file system that
// supports it, so callers must expect false; chattr's own complaint is thrown away.
bool SetImmutable(const fs::path& path, bool on) {
    return std::system(
               ("chattr " + std::string(on ? "+i '" : "-i '") + path.string() + "' 2> /dev/null").c_str()) ==
           0;
}

// A world cut inside the first sector's positions: the reading runs out there.
void WriteCutWorld(const fs::path& path) {
    // The whole world is made in a scratch directory of its own, so the caller's directory
    // receives the cut file and nothing else. Tests that count or compare directory entries depend
    // on that.
    TScratchDirectory scratch;
    WriteWorld(scratch / "whole.bsp", {});
    const std::string whole = ReadWholeFile(scratch / "whole.bsp");
    WriteWholeFile(path, whole.substr(0, SectorStructOffsets(whole).at(0) + 12 + 44 + 20));
}

// Every case starts with the same three sources and the same earlier outputs, which its Prepare
// may replace by something that can not be overwritten. The listing taken just before the run must
// equal the one after it, so both a changed output and a leftover temporary file fail the test.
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
             // The earlier file has to go first, since a directory can not be created over it.
             // This happens after the loop has written the earlier outputs, never before.
             fs::remove(d / "out.obj.mtl");
             fs::create_directory(d / "out.obj.mtl");
         },
         "out.obj.mtl (target of plain.bsp): File access denied"},
        // The OBJ file cannot follow the MTL file: neither is replaced.
        {"OBJ target is a directory",
         {"--layout", "plain", "plain.bsp", "-o", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out.obj");
             fs::create_directory(d / "out.obj");
         },
         "out.obj (target of plain.bsp): File access denied (Is a directory)"},
        {"OBJ target is immutable",
         {"--layout", "plain", "plain.bsp", "-o", "out"},
         [](const fs::path& d) {
             // Where the attribute can not be set, the file is removed as a sign to the loop,
             // which then finds neither a file nor a link at out.obj and skips the case.
             if (!SetImmutable(d / "out.obj", true)) fs::remove(d / "out.obj");
         },
         "out.obj (target of plain.bsp): File access denied (Operation not permitted)"},
        // Not regular files: never swapped for one.
        {"OBJ target is a named pipe",
         {"plain.bsp", "-o", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out.obj");
             // A failed ASSERT returns from this lambda only, not from the test around it; the
             // failure is still recorded.
             ASSERT_EQ(::mkfifo((d / "out.obj").c_str(), 0644), 0);
         },
         "out.obj (target of plain.bsp): File access denied (the target is a named pipe, which is never "
         "replaced by a file)"},
        {"MTL target links to a device",
         {"plain.bsp", "-o", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out.obj.mtl");
             // The null device's numbers, in a node of the test's own.
             ASSERT_EQ(::mknod((d / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             // The device is reached through a link, so looking at the target's own type is not
             // enough: the run has to follow the link to see what it would replace.
             fs::create_symlink("device", d / "out.obj.mtl");
         },
         "out.obj.mtl (target of plain.bsp): File access denied (the target is a device, which is never "
         "replaced by a file)"},
        {"OBJ target links to standard output",
         {"plain.bsp", "-o", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out.obj");
             // On Linux /dev/stdout is itself a link into /proc, to the open descriptor of
             // whichever process looks at it. Replacing what it leads to would put the model in
             // place of another open file, hence a message of its own.
             fs::create_symlink("/dev/stdout", d / "out.obj");
         },
         "out.obj (target of plain.bsp): File access denied (the target is a link to a process's open file, "
         "which is never replaced)"},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        WriteCutWorld(directory / "cut.bsp");
        WriteWorld(directory / "normals.bsp", {true, false});
        WriteWorld(directory / "plain.bsp", {}, 9);
        WriteWholeFile(directory / "out.obj", "earlier model\r\n");
        WriteWholeFile(directory / "out.obj.mtl", "earlier library\r\n");
        if (c.Prepare) c.Prepare(directory.Path());
        // fs::exists follows links and says false for one that leads nowhere. The is_symlink test
        // keeps such a case running, so that only an out.obj removed by its Prepare is skipped.
        if (!fs::exists(directory / "out.obj") && !fs::is_symlink(directory / "out.obj")) {
            std::cout << "skipped: " << c.Name << " (no immutable attribute on this file system)\n";
            continue;
        }
        const TListing earlier = Listing(directory.Path());
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 1) << c.Name;
        // The error may be the first line or come after warnings, so it is looked for at the start
        // of the text and after a newline, never in the middle of a line.
        EXPECT_TRUE(Contains(result.Err, "\nvantris-cli: " + c.Message) ||
                    result.Err.starts_with("vantris-cli: " + c.Message))
            << c.Name << ": " << result.Err;
        EXPECT_EQ(Listing(directory.Path()), earlier) << c.Name;
        // Done after every case, also when an expectation failed, since EXPECT does not return: an
        // immutable file could not be deleted with the scratch directory.
        SetImmutable(directory / "out.obj", false);
    }
}

TEST(WholeOrNothingTest, AFileSizeLimitIsAWriteErrorThatLeavesTheEarlierOutputs) {
    TScratchDirectory directory;
    WriteWorldWith(directory / "a.bsp", SmallWorldOptions({}, 7, 20, 300));
    WriteWholeFile(directory / "out.obj", "earlier model\r\n");
    WriteWholeFile(directory / "out.obj.mtl", "earlier library\r\n");
    const TListing earlier = Listing(directory.Path());
    // The error text goes to a second directory, because a file for it beside the outputs would
    // change the listing that is compared.
    TScratchDirectory capture;
    // 16 blocks of at most 1 KiB, far below the model's size.
    const std::string script = "cd '" + directory.Path().string() +
                               "' && ulimit -f 16 && exec '" VANTRIS_CLI_PATH "' a.bsp -o out 2> '" +
                               (capture / "err").string() + "'";
    // The script ends in exec, so the program takes the shell's place and a death by signal is
    // visible as such. That matters here: by default SIGXFSZ ends a process that writes past its
    // limit, whereas this one must see write fail with error 27 and report it.
    const int status = std::system(script.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadWholeFile(capture / "err"),
              "vantris-cli: out.obj (target of a.bsp): I/O error 27 (File too large)\n");
    EXPECT_EQ(Listing(directory.Path()), earlier);
}

TEST(WholeOrNothingTest, KeepPartialKeepsWhatTheFailedRunWroteAsTheWindowDoes) {
    TScratchDirectory directory;
    WriteCutWorld(directory / "cut.bsp");
    WriteWholeFile(directory / "out.obj", "earlier model\r\n");
    const TOutputs window = EngineOutputs("cut.bsp", "out", {}, directory.Path());
    ASSERT_EQ(window.Error, "Read beyond end of file");
    // The engine was given the same target, so the earlier model is put back and the program
    // starts from the same state before the two results are compared.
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
    // Mode 0640 lets the test notice a replacement that simply took the default for new files,
    // which under a common umask of 022 would be 0644.
    fs::permissions(directory / "models" / "a.obj",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Another owner, where this user may give one (root may).
    const bool owned = ::chown((directory / "models" / "a.obj").c_str(), 1234, 5678) == 0;
    // The target is a symbolic link: the file it names is replaced, the link stays.
    fs::create_symlink("models/a.obj", directory / "a.obj");
    const TProgramResult result = RunCli({"-q", "a.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(fs::is_symlink(directory / "a.obj"));
    struct stat replaced {};
    ASSERT_EQ(::stat((directory / "models" / "a.obj").c_str(), &replaced), 0);
    if (owned) {
        EXPECT_EQ(replaced.st_uid, 1234u);
        EXPECT_EQ(replaced.st_gid, 5678u);
    }
    EXPECT_EQ(fs::status(directory / "models" / "a.obj").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The MTL file is expected beside the link and not in models: its name comes from the target
    // as given, and only the OBJ target is a link. Both files are read here, before the link is
    // removed and the engine is given the same name.
    const TOutputs written{
        ReadWholeFile(directory / "models" / "a.obj"), ReadWholeFile(directory / "a.obj.mtl"), {}};
    fs::remove(directory / "a.obj");
    EXPECT_TRUE(written == EngineOutputs("a.bsp", "a", StructuredOptions(), directory.Path()));
}

// A world big enough that a signal sent once its OBJ file has received text arrives mid-file.
const fs::path& BigWorld() {
    // Made at the first call and shared by all tests of this program run, which reach it through
    // links and must not change it. The directory is declared before the path because the path's
    // initialiser uses it.
    static TScratchDirectory directory;
    static const fs::path path = [] {
        const fs::path world = directory / "big.bsp";
        std::ofstream file(world, std::ios::binary);
        levelgen::TWorldOptions options;
        options.TargetBytes = 48u << 20;
        // The pieces go to the file as they are made, so the 48 MiB are never held in memory
        // together. The stream closes when the lambda returns, so the path is handed out only once
        // the file is complete.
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
    // The wait is bounded so that a program which writes nothing fails the test instead of hanging
    // it. The steady clock is not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            // A temporary file may vanish between the listing and the size query. On failure
            // file_size returns the largest uintmax_t, which would pass as enough text, so the
            // error code has to be tested as well; the size comes first in the condition because
            // that call sets it.
            std::error_code ignored;
            if (std::find(except.begin(), except.end(), name) == except.end() &&
                fs::file_size(entry.path(), ignored) >= bytes && !ignored)
                return true;
        }
        // A short pause, so that the signal follows soon after the first text and the run is still
        // under way.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The sequence is the same for each signal: start the program, wait for a file that was not there
// before to hold text, send the signal, then compare the listing. Without the wait the signal
// could arrive before there was a temporary file to remove.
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
        // Standard output goes to a file in a separate directory, which keeps it out of the
        // listing and out of the wait below, where it could be taken for a temporary file.
        const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        TRunningCli cli({"-q", "big.bsp", "-o", "out"}, directory.Path(), out);
        ::close(out);
        ASSERT_TRUE(WaitForTemporaryText(directory.Path(), {"big.bsp", "out.obj", "out.obj.mtl"}, 1))
            << c.Name;
        cli.Signal(c.Signal);
        const TProgramResult result = cli.Wait();
        // The shell's convention for a process ended by a signal: SIGHUP gives 129, SIGINT 130 and
        // SIGTERM 143.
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

// One sector of `copies` copies of a triangle and a Bin Mesh of as many meshes listing it: the
// window programs' reading writes copies x copies face lines, all from that one chunk.
std::string CopiesInEveryMesh(std::uint16_t copies) {
    levelgen::TStreamBuilder world;
    world.Chunk(ChunkWorld, [&](levelgen::TStreamBuilder& w) {
        levelgen::WorldStruct(w, {});
        w.Chunk(ChunkMaterialList, [](levelgen::TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& s) { s.Int32(1).Int32(-1); });
            levelgen::TMaterialSpec material;
            material.Texture = "grass";
            levelgen::Material(l, material);
        });
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions.resize(3);
        // With 4000 copies there are 4000 meshes of 4000 faces, so 16,000,000 face lines; at 15
        // bytes each they make the 240 MB named below, from a source that is small to write. The
        // three positions may all be zero, since only the number of lines matters.
        atomic.Sector.Triangles.assign(copies, {0, 0, 1, 2});
        atomic.Meshes.assign(copies, {0, {0, 1, 2}});
        levelgen::AtomicSection(w, atomic, {});
    });
    return world.Str();
}

// A stop asked while one Bin Mesh chunk writes millions of face lines (the window programs'
// reading writes every mesh's copies) ends the run within the chunk, after whole lines, rather
// than at its end: here after a few MB of the 240 MB the chunk makes.
TEST(WholeOrNothingTest, AStopIsHonouredWithinALongBinMeshChunk) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "copies.bsp", CopiesInEveryMesh(4000));
    // The signal is sent once 4 MiB of text are seen, and the stopped model must stay below 12
    // times that, 48 MiB: room for a slow signal, yet about a fifth of the full text.
    constexpr std::uintmax_t Seen = 4u << 20;
    for (const bool keepPartial : {true, false}) {
        WriteWholeFile(directory / "out.obj", "earlier model\r\n");
        TScratchDirectory capture;
        const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        std::vector<std::string> args = {"-q", "--layout", "plain", "copies.bsp", "-o", "out"};
        if (keepPartial) args.insert(args.begin(), "--keep-partial");
        TRunningCli cli(args, directory.Path(), out);
        ::close(out);
        // The list leaves out out.obj on purpose. With --keep-partial the text grows there;
        // without it, a temporary file grows while out.obj keeps its 15 earlier bytes, far too few
        // to end the wait.
        ASSERT_TRUE(WaitForTemporaryText(directory.Path(), {"copies.bsp", "out.obj.mtl"}, Seen));
        cli.Signal(SIGINT);
        const TProgramResult result = cli.Wait();
        EXPECT_EQ(result.Status, 128 + SIGINT) << keepPartial;
        const std::string obj = ReadWholeFile(directory / "out.obj");
        if (keepPartial) {
            EXPECT_EQ(result.Err,
                      "vantris-cli: stopped by SIGINT: 1 file not converted; the files of a stopped run keep "
                      "what was written\n");
            EXPECT_TRUE(obj.ends_with("\r\n"));
            // Text written while the signal travels: at most a few blocks, not the rest of the chunk.
            EXPECT_LT(obj.size(), 12 * Seen);
        } else {
            EXPECT_EQ(result.Err,
                      "vantris-cli: stopped by SIGINT: 1 file not converted; their targets are left as they "
                      "were\n");
            EXPECT_EQ(obj, "earlier model\r\n");
            // The third entry beside the source and the model is the out.obj.mtl that the first
            // round left, since both rounds share the directory and --keep-partial comes first. A
            // temporary file would make four.
            EXPECT_EQ(Listing(directory.Path()).size(), 3u);
        }
    }
}

TEST(WholeOrNothingTest, ASignalIgnoredWhenTheProgramStartsStaysIgnored) {
    TScratchDirectory directory;
    fs::create_symlink(BigWorld(), directory / "big.bsp");
    TScratchDirectory capture;
    const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // As nohup starts it: SIGHUP ignored, which the program inherits.
    const auto previous = std::signal(SIGHUP, SIG_IGN);
    TRunningCli cli({"-q", "big.bsp", "-o", "out"}, directory.Path(), out);
    // An ignored signal stays ignored across exec, so the setting was needed only while the
    // program was started. It is put back at once, as it holds for the whole test process.
    std::signal(SIGHUP, previous);
    ::close(out);
    ASSERT_TRUE(WaitForTemporaryText(directory.Path(), {"big.bsp"}, 1));
    // Sent while text is being written, so a program that had installed its own handler for SIGHUP
    // would stop here with status 129 instead of finishing with 0.
    cli.Signal(SIGHUP);
    const TProgramResult result = cli.Wait();
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_TRUE(ReadWholeFile(directory / "out.obj").ends_with("\r\n"));
}

TEST(WholeOrNothingTest, TheFirstSignalStopsARunWaitingForAPipesReader) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    // Opening a named pipe for writing blocks until someone opens it for reading, and nobody does.
    // The run needs --keep-partial, which writes into the target itself; without it a named pipe
    // is refused as a target.
    ASSERT_EQ(::mkfifo((directory / "out.obj").c_str(), 0644), 0);
    TScratchDirectory capture;
    const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    TRunningCli cli({"-q", "--keep-partial", "a.bsp", "-o", "out"}, directory.Path(), out);
    ::close(out);
    // Long enough to be waiting for the reader that never comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.Signal(SIGINT);
    // A bounded wait, so that a program which misses the signal while blocked gives a failure and
    // not a test that never ends.
    const TProgramResult result = cli.WaitAtMost(10);
    EXPECT_EQ(result.Status, 128 + SIGINT) << "-1: still waiting after the signal";
    EXPECT_EQ(result.Err,
              "vantris-cli: stopped by SIGINT: 1 file not converted; the files of a stopped run keep what "
              "was written\n");
}

TEST(WholeOrNothingTest, TheFirstSignalStopsABatchWhoseReportPipeIsNotRead) {
    TScratchDirectory directory;
    // With --check there are no outputs, only a report for each file, so the writing of reports is
    // the one thing that can block. One job keeps the reports coming one after another.
    std::vector<std::string> args{"--check", "-j", "1"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "level" + std::to_string(i) + ".bsp";
        WriteWorld(directory / name, {}, 30 + static_cast<std::uint64_t>(i));
        args.push_back(name);
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);  // full after a few reports
    TRunningCli cli(args, directory.Path(), pipeEnds[1]);
    ::close(pipeEnds[1]);
    // Time for the batch to fill the pipe, so that the signal finds the program blocked in a
    // write.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cli.Signal(SIGINT);
    // The reading end must stay open until the program has ended. Closed earlier, it would turn
    // the blocked write into a broken pipe, which is another case.
    const TProgramResult result = cli.WaitAtMost(10);
    ::close(pipeEnds[0]);
    EXPECT_EQ(result.Status, 128 + SIGINT) << "-1: still writing after the signal";
    // Only the beginning is compared, because the number of files not converted depends on how far
    // the batch had come.
    EXPECT_TRUE(Contains(result.Err, "vantris-cli: stopped by SIGINT: ")) << result.Err;
}

TEST(WholeOrNothingTest, ClosedStandardStreamsTakeNoOutputsPlace) {
    // Files closing and opening on two threads while the reports are written: an output created
    // when descriptor 1 or 2 is free would take the reports. Rare in one batch, so several.
    TScratchDirectory directory(true);
    std::vector<std::string> args{"-j", "2"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "level" + std::to_string(i) + ".bsp";
        WriteWorldWith(directory / name, SmallWorldOptions({}, 50 + static_cast<std::uint64_t>(i), 8, 100));
        args.push_back(name);
    }
    // A damaged source, so that standard error has something to say.
    WriteWholeFile(directory / "cut.bsp", "not a world");
    args.insert(args.end(), {"cut.bsp", "-d", "out"});
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    fs::create_directory(directory / "out");
    // The reference run has all its standard streams open. Its status is 1 because of cut.bsp
    // alone, and its folder is then renamed so that the later batches can write to out again.
    ASSERT_EQ(TRunningCli(args, directory.Path(), devNull).Wait().Status, 1);
    fs::rename(directory / "out", directory / "expected");
    const struct {
        const char* Name;
        // The system gives a newly opened file the lowest free descriptor. With 1 closed, the
        // first file opened would become standard output, and a report meant for the terminal
        // would land inside a model.
        std::vector<int> Closed;
    } cases[] = {
        {"standard output", {1}},
        {"standard error", {2}},
        {"all three", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        for (int batch = 0; batch < 6; ++batch) {
            fs::create_directory(directory / "out");
            const TProgramResult result = TRunningCli(args, directory.Path(), devNull, c.Closed).Wait();
            EXPECT_EQ(result.Status, 1) << c.Name;  // cut.bsp failed, and so did the writes
            for (int i = 0; i < 40; ++i)
                for (const std::string suffix : {".obj", ".obj.mtl"}) {
                    const std::string name = "level" + std::to_string(i) + suffix;
                    const std::string written = ReadWholeFile(directory / "out" / name);
                    // ASSERT stops at the first spoiled file instead of printing up to 80 for each
                    // batch, and the message shows how that file begins.
                    ASSERT_TRUE(written == ReadWholeFile(directory / "expected" / name))
                        << c.Name << ": " << name << " begins " << written.substr(0, 60);
                }
            // Each batch has to create its files anew; outputs left from the one before could hide
            // that a file was not written.
            fs::remove_all(directory / "out");
        }
    }
    ::close(devNull);
}

TEST(WholeOrNothingTest, HelpIntoAClosedPipeIsAWriteError) {
    // The reading end is closed before the program starts, so its first write fails. By default
    // SIGPIPE would end the process without a word; the test wants status 1 and a message with
    // error 32 instead.
    for (const char* option : {"--help", "--version"}) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ::close(pipeEnds[0]);
        TScratchDirectory directory;
        TRunningCli cli({option}, directory.Path(), pipeEnds[1]);
        ::close(pipeEnds[1]);
        const TProgramResult result = cli.Wait();
        EXPECT_EQ(result.Status, 1) << option;
        EXPECT_EQ(result.Err, "vantris-cli: standard output: I/O error 32 (Broken pipe)\n") << option;
    }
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
    // All three reports are lost, but the message must appear once: the comparison is with the
    // whole error text.
    EXPECT_EQ(result.Err, "vantris-cli: standard output: I/O error 32 (Broken pipe)\n");
    for (int i = 0; i < 3; ++i) {
        const std::string name = "level" + std::to_string(i);
        const TOutputs written = FilesOf(directory / (name + ".obj"));
        EXPECT_FALSE(written.Obj.empty()) << name;
        // Losing the reports must not cost the conversions, so every model is compared with the
        // engine's, including those converted after the pipe was found closed.
        EXPECT_TRUE(written == EngineOutputs(name + ".bsp", name, StructuredOptions(), directory.Path()))
            << name;
    }
}

TEST(WholeOrNothingTest, AFullStandardOutputFailsTheProgram) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    // On Linux each write to /dev/full fails with error 28, as on a disk without space. One
    // descriptor serves all cases, since nothing is ever stored in it.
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
        // Status 0 is right only for the quiet run: it writes nothing to standard output, so the
        // full device never comes into play, while the other four each lose text they were asked
        // for.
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
