#pragma once
// Runs the built vantris-cli as a user would: arguments, a working directory, standard output and
// standard error captured apart, standard error optionally on a terminal of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include "platform/WideText.h"
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "ConversionFixture.h"
#include "Conversion.h"
#include "LevelGenerator.h"

namespace vantris::testing {

struct TProgramResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

enum class TStandardError { File, Terminal };

#ifdef _WIN32
// One argument as the program's start-up code splits the command line again: quoted when it
// holds blanks or quotes, backslashes doubled only before a quote.
inline void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

inline std::wstring Wide(const std::string& text) {
    std::wstring wide;
    if (!platform::WideFromUtf8(text, wide)) throw std::runtime_error("not UTF-8: " + text);
    return wide;
}

// Windows programs end their lines on standard output with CR LF; the tests compare lines.
inline std::string WithoutCarriageReturns(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

inline TProgramResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             TStandardError where = TStandardError::File) {
    if (where == TStandardError::Terminal) throw std::logic_error("no terminal to give the program here");
    TScratchDirectory capture;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::filesystem::path& path) {
        return ::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = create(capture / "stdout");
    const HANDLE err = create(capture / "stderr");
    const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    OPEN_EXISTING, 0, nullptr);

    std::wstring line;
    AppendQuoted(line, Wide(VANTRIS_CLI_PATH));
    for (const std::string& arg : args) {
        line += L' ';
        AppendQuoted(line, Wide(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          cwd.wstring().c_str(), &startup, &process);
    ::CloseHandle(out);
    ::CloseHandle(err);
    ::CloseHandle(in);
    if (!started)
        throw std::runtime_error("cannot start vantris-cli: error " + std::to_string(::GetLastError()));
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    TProgramResult result;
    result.Status = static_cast<int>(status);
    result.Out = WithoutCarriageReturns(ReadWholeFile(capture / "stdout"));
    result.Err = WithoutCarriageReturns(ReadWholeFile(capture / "stderr"));
    return result;
}
#else
inline TProgramResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             TStandardError where = TStandardError::File) {
    TScratchDirectory capture;
    const std::string outPath = (capture / "stdout").string();
    const std::string errPath = (capture / "stderr").string();

    std::vector<std::string> argvText{VANTRIS_CLI_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int master = -1;
    int slave = -1;
    if (where == TStandardError::Terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) throw std::runtime_error("no pseudo-terminal");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (slave >= 0) {
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        posix_spawn_file_actions_addclose(&actions, master);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start vantris-cli: ") + std::strerror(spawned));

    TProgramResult result;
    if (slave >= 0) {
        ::close(slave);
        // Drained while the program runs, so a full terminal buffer never blocks it; EIO once
        // the program has closed its end.
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0)
                result.Err.append(buffer, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::close(master);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = ReadWholeFile(outPath);
    if (slave < 0) result.Err = ReadWholeFile(errPath);
    return result;
}
#endif

#ifndef _WIN32
// vantris-cli started in the background with standard output on `out` (a descriptor the caller
// keeps) and standard error captured; for signals sent while it runs. The descriptors `closed`
// (0, 1 or 2) are closed in the program; `out` is then not given to it.
class TRunningCli {
public:
    TRunningCli(const std::vector<std::string>& args, const std::filesystem::path& cwd, int out,
                const std::vector<int>& closed = {}) {
        ErrPath = (Capture / "stderr").string();
        std::vector<std::string> argvText{VANTRIS_CLI_PATH};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argvText) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const auto isClosed = [&](int descriptor) {
            return std::find(closed.begin(), closed.end(), descriptor) != closed.end();
        };
        if (isClosed(0))
            posix_spawn_file_actions_addclose(&actions, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (isClosed(1))
            posix_spawn_file_actions_addclose(&actions, 1);
        else
            posix_spawn_file_actions_adddup2(&actions, out, 1);
        if (isClosed(2))
            posix_spawn_file_actions_addclose(&actions, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int spawned = ::posix_spawn(&Child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error(std::string("cannot start vantris-cli: ") + std::strerror(spawned));
    }
    ~TRunningCli() {
        if (Child > 0) Wait();
    }
    void Signal(int signal) { ::kill(Child, signal); }
    // As Wait, but a program still running after `seconds` is killed and its status is -1.
    TProgramResult WaitAtMost(int seconds) {
        for (int tick = 0; tick < seconds * 100; ++tick) {
            int status = 0;
            const pid_t ended = ::waitpid(Child, &status, WNOHANG);
            if (ended == Child) {
                Child = -1;
                TProgramResult result;
                result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                result.Err = ReadWholeFile(ErrPath);
                return result;
            }
            ::usleep(10000);
        }
        ::kill(Child, SIGKILL);
        TProgramResult result = Wait();
        result.Status = -1;
        return result;
    }
    // Status as RunCli gives it, and standard error; standard output stays with the caller.
    TProgramResult Wait() {
        TProgramResult result;
        int status = 0;
        while (::waitpid(Child, &status, 0) < 0 && errno == EINTR) {
        }
        Child = -1;
        result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.Err = ReadWholeFile(ErrPath);
        return result;
    }

private:
    TScratchDirectory Capture;
    std::string ErrPath;
    pid_t Child = -1;
};
#endif

// The world `options` describe, written to `path`.
inline levelgen::TWorldSummary WriteWorldWith(const std::filesystem::path& path,
                                              const levelgen::TWorldOptions& options) {
    std::string bytes;
    const auto summary = levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> piece) {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    WriteWholeFile(path, bytes);
    return summary;
}

// A small generated world: `sectors` sectors of at most `maxVertices` vertices.
inline levelgen::TWorldOptions SmallWorldOptions(levelgen::TLayout layout, std::uint64_t seed,
                                                 std::uint32_t sectors, std::uint32_t maxVertices = 60,
                                                 std::uint32_t materials = 6) {
    levelgen::TWorldOptions options;
    options.Seed = seed;
    options.Sectors = sectors;
    options.MaxVertices = maxVertices;
    options.Materials = materials;
    options.Layout = layout;
    return options;
}

// A generated world written to `path`; small unless the options say otherwise.
inline levelgen::TWorldSummary WriteWorld(const std::filesystem::path& path, levelgen::TLayout layout,
                                          std::uint64_t seed = 7, std::uint32_t sectors = 3) {
    return WriteWorldWith(path, SmallWorldOptions(layout, seed, sectors));
}

struct TOutputs {
    std::string Obj;
    std::string Mtl;
    std::string Error;  // the run's message, when it failed; not part of the comparison
    bool operator==(const TOutputs& other) const { return Obj == other.Obj && Mtl == other.Mtl; }
};

// What ConvertFile itself writes for `target`, moved aside so that the program can then write
// the same names: the mtllib line holds the target's file name, so both must be given the same one.
inline TOutputs EngineOutputs(const std::string& source, const std::string& target,
                              const TConversionOptions& options, const std::filesystem::path& cwd = {}) {
    // Relative targets are taken from `cwd`, as the program run there would take them.
    struct TWorkingDirectory {
        std::filesystem::path Previous = std::filesystem::current_path();
        ~TWorkingDirectory() { std::filesystem::current_path(Previous); }
    } restore;
    if (!cwd.empty()) std::filesystem::current_path(cwd);
    TOutputs outputs;
    try {
        ConvertFile(source, target, options);
    } catch (const TRunError& error) {
        outputs.Error = error.what();
    }
    const std::string obj = ObjPathFor(target);
    outputs.Obj = ReadWholeFile(obj);
    outputs.Mtl = ReadWholeFile(MtlPathFor(obj));
    std::filesystem::remove(obj);
    std::filesystem::remove(MtlPathFor(obj));
    return outputs;
}

// The options of the program's default reading, by the file's own structure, for a world whose
// triangles put the material first (as the game's and the generator's do unless told otherwise).
// The command line's default reading, with its own look.
inline TConversionOptions StructuredOptions(bool materialLast = false) {
    TConversionOptions options;
    options.Reading = StructuredReading(materialLast);
    options.LevelLook = true;
    return options;
}

inline TOutputs FilesOf(const std::filesystem::path& obj) {
    return {ReadWholeFile(obj), ReadWholeFile(obj.string() + ".mtl"), {}};
}

inline std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline std::int32_t I32At(const std::string& bytes, std::size_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Offsets of the Struct headers that open each Atomic Section, found by a plain byte scan.
inline std::vector<std::size_t> SectorStructOffsets(const std::string& bytes) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 24 <= bytes.size(); at += 4)
        if (U32At(bytes, at) == ChunkAtomicSection && U32At(bytes, at + 12) == ChunkStruct &&
            U32At(bytes, at + 8) == levelgen::DefaultVersion &&
            U32At(bytes, at + 20) == levelgen::DefaultVersion)
            offsets.push_back(at + 12);
    return offsets;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace vantris::testing
