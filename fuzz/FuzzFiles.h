#pragma once
// The files of a fuzz target: a failure that makes the fuzzer keep the input, whole files read and
// written through the system's calls, and one work directory a process, in RAM where there is one.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace vantris::fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "vantris fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::string bytes;
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return bytes;
    char block[65536];
    for (ssize_t got; (got = ::read(handle, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    ::close(handle);
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0) Fail("cannot write " + path.string());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (put <= 0) Fail("cannot write " + path.string());
        done += static_cast<std::size_t>(put);
    }
    ::close(handle);
}

// A new directory `prefix`-XXXXXX in /dev/shm when the system has it (else /tmp), removed with
// everything in it when the process ends. For one directory a process: call it once.
inline std::filesystem::path MakeWorkDirectory(const std::string& prefix) {
    static std::filesystem::path made;
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) Fail("mkdtemp failed");
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

}  // namespace vantris::fuzz
