#include "ReplacedOutputs.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RunError.h"

namespace vantris::cli {

namespace {

std::atomic<unsigned> TemporaryCounter{0};

// Replacing a symbolic link would cut it from its file: the file it names is replaced instead.
std::string DestinationOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderPrefix(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TReplacedOutputs::TReplacedOutputs(std::string objPath, std::string mtlPath) {
    Obj.FinalPath = std::move(objPath);
    Mtl.FinalPath = std::move(mtlPath);
}

TReplacedOutputs::~TReplacedOutputs() { Discard(); }

TReplacedOutputs::TOutput& TReplacedOutputs::OutputFor(const std::string& finalPath) {
    return finalPath == Mtl.FinalPath ? Mtl : Obj;
}

std::string TReplacedOutputs::CreateTemporary(const std::string& finalPath) {
    TOutput& output = OutputFor(finalPath);
    output.Destination = DestinationOf(finalPath);
    struct stat existing {};
    const bool exists = ::stat(output.Destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // A hidden name beside the destination, so that the rename stays within one file system;
    // the name is cut so that the temporary name fits wherever the final one does.
    const std::string suffix = ".vantris-" + std::to_string(::getpid()) + "-";
    std::string base = BaseName(output.Destination);
    constexpr std::size_t RoomForCounter = 10;
    if (base.size() + 1 + suffix.size() + RoomForCounter > NAME_MAX)
        base.resize(NAME_MAX - 1 - suffix.size() - RoomForCounter);
    const std::string stem = FolderPrefix(output.Destination) + "." + base + suffix;
    for (;;) {
        std::string temporary = stem + std::to_string(TemporaryCounter.fetch_add(1));
        // The process's umask applies as to any new file; an earlier file's own mode is kept.
        const int handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0) {
            if (errno == EEXIST) continue;
            RaiseSystemError(errno, finalPath);
        }
        if (exists) (void)::fchmod(handle, existing.st_mode & 07777);
        ::close(handle);
        output.Temporary = std::move(temporary);
        output.Registration = TTemporaryFileRegistration(output.Temporary);
        return output.Temporary;
    }
}

std::string TReplacedOutputs::FinalPathOf(const std::string& path) const {
    for (const TOutput* output : {&Obj, &Mtl})
        if (!output->Temporary.empty() && path == output->Temporary) return output->FinalPath;
    return path;
}

void TReplacedOutputs::Commit() {
    for (TOutput* output : {&Mtl, &Obj}) {
        if (output->Temporary.empty()) continue;
        if (::rename(output->Temporary.c_str(), output->Destination.c_str()) != 0) {
            const int error = errno;
            Discard();
            RaiseSystemError(error, output->FinalPath);
        }
        output->Temporary.clear();
        output->Registration.Release();
    }
}

void TReplacedOutputs::Discard() {
    for (TOutput* output : {&Obj, &Mtl}) {
        if (output->Temporary.empty()) continue;
        ::unlink(output->Temporary.c_str());
        output->Temporary.clear();
        output->Registration.Release();
    }
}

}  // namespace vantris::cli
