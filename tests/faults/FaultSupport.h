#pragma once
// What the fault tests share: scratch directories, whole-file reads and writes, a run that hands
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

#include "ConvertFile.h"
#include "RunChecks.h"

namespace vantris::faults {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return {};
    std::string bytes;
    char block[65536];
    for (ssize_t got; (got = ::read(handle, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    ::close(handle);
    return bytes;
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0) throw std::runtime_error("cannot write " + path.string());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            ::close(handle);
            throw std::runtime_error("cannot write " + path.string());
        }
        done += static_cast<std::size_t>(put);
    }
    ::close(handle);
}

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

// A fresh directory, removed with everything in it. `inRam` puts it on /dev/shm when there is
// one, for tests that write many files.
class TScratchDirectory {
public:
    explicit TScratchDirectory(bool inRam = false) {
        const fs::path base =
            inRam && fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "vantris-faults-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Root = pattern;
        // Other users must reach the files in it (the unreadable-source test runs as one).
        fs::permissions(Root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    ~TScratchDirectory() {
        std::error_code ignored;
        // A test that failed half way may leave an attribute that would stop the removal.
        for (auto it = fs::recursive_directory_iterator(Root, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored)) SetImmutable(it->path(), false);
        SetImmutable(Root, false);
        fs::remove_all(Root, ignored);
    }
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;

    const fs::path& Path() const { return Root; }
    fs::path operator/(const std::string& name) const { return Root / name; }

    // Every entry under the directory with its bytes (a link's target for a link), to show that a
    // run created, emptied or changed nothing.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(Root, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            const std::string name = fs::relative(it->path(), Root).string();
            if (it->is_symlink(ignored))
                entries[name] = "-> " + fs::read_symlink(it->path(), ignored).string();
            else if (it->is_directory(ignored))
                entries[name] = "<dir>";
            else if (it->is_regular_file(ignored))
                entries[name] = Shown(ReadFile(it->path()));
            else
                entries[name] = "<special>";
        }
        return entries;
    }

private:
    fs::path Root;
};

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
