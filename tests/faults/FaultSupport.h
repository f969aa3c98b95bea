#pragma once
// What the fault tests share: snapshots of a directory, the immutable attribute, a run that hands
// back its message, and a child process for what must not happen in the test process itself
// (other user ids, resource limits, mount namespaces).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Conversion.h"
#include "RunChecks.h"
#include "TestFiles.h"

namespace vantris::faults {

namespace fs = std::filesystem;

using testing::ReadWholeFile;
using testing::TScratchDirectory;
using testing::WriteWholeFile;

// Sets or clears the immutable attribute; false where the file system has none (or we may not).
inline bool SetImmutable(const fs::path& path, bool on) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) return false;
    int flags = 0;
    bool done = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(handle, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(handle);
    return done;
}

// A file's bytes as a snapshot shows them: short texts as they are, others by length and hash,
// so that a failing comparison prints something readable.
inline std::string Shown(const std::string& bytes) {
    if (bytes.size() <= 64) return bytes;
    return "<" + std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(bytes)) + ">";
}

// Clears the immutable attribute of a directory and everything in it when it goes. Declared after
// the TScratchDirectory: a case that failed half way may leave an attribute that would stop the
// directory's removal.
class TImmutableReset {
public:
    explicit TImmutableReset(fs::path root) : Root(std::move(root)) {}
    ~TImmutableReset() {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(Root, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored)) SetImmutable(it->path(), false);
        SetImmutable(Root, false);
    }
    TImmutableReset(const TImmutableReset&) = delete;
    TImmutableReset& operator=(const TImmutableReset&) = delete;

private:
    fs::path Root;
};

// Every entry under `root` with its bytes (a link's target for a link), to show that a run
// created, emptied or changed nothing.
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink(ignored))
            entries[name] = "-> " + fs::read_symlink(it->path(), ignored).string();
        else if (it->is_directory(ignored))
            entries[name] = "<dir>";
        else if (it->is_regular_file(ignored))
            entries[name] = Shown(ReadWholeFile(it->path()));
        else
            entries[name] = "<special>";
    }
    return entries;
}

// The message a run ended with, or empty when it completed.
inline std::string RunMessage(const std::string& source, const std::string& target,
                              const TConversionOptions& options = {}, const TConversionHooks& hooks = {}) {
    try {
        ConvertFile(source, target, options, hooks);
        return {};
    } catch (const TRunError& error) {
        return error.what();
    }
}

struct TChildResult {
    bool Exited = false;  // ended by _exit rather than by a signal
    int ExitCode = -1;
    int Signal = 0;
    std::string Output;  // what the child's body returned
};

// Runs `body` in a forked child and hands back what it returned. The child never returns into
// the test framework: it leaves with _exit, code 0, or code 3 when `body` threw.
inline TChildResult RunInChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(channel[0]);
        int code = 0;
        std::string output;
        try {
            output = body();
        } catch (const std::exception& error) {
            output = std::string("exception: ") + error.what();
            code = 3;
        }
        for (std::size_t done = 0; done < output.size();) {
            const ssize_t put = ::write(channel[1], output.data() + done, output.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    TChildResult result;
    char block[4096];
    for (ssize_t got; (got = ::read(channel[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        result.Output.append(block, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.Exited = WIFEXITED(status);
    result.ExitCode = result.Exited ? WEXITSTATUS(status) : -1;
    result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// True when this build carries AddressSanitizer, whose shadow memory defeats address-space limits.
constexpr bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace vantris::faults
