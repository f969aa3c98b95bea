#include "ReplacedOutputs.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#include <process.h>

#include "platform/WideText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "RunError.h"
#include "platform/Paths.h"

namespace vantris::cli {

namespace {

std::atomic<unsigned> TemporaryCounter{0};

#ifdef _WIN32
// Windows: links are left as they are (they need privileges to make).
constexpr std::size_t LongestName = 255;

std::wstring Wide(const std::string& path) {
    std::wstring wide;
    platform::WideFromUtf8(path, wide);
    return wide;
}

std::string DestinationOf(const std::string& path) { return path; }

int ProcessNumber() { return ::_getpid(); }

// Creates `path` only when no file has that name: 0, or -1 when one has, or the system's error.
int CreateNew(const std::string& path) {
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return 0;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? -1 : static_cast<int>(error);
}

// Replaces `destination` by `temporary` at once; 0 or the system's error.
int ReplaceWith(const std::string& temporary, const std::string& destination) {
    return ::MoveFileExW(Wide(temporary).c_str(), Wide(destination).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : static_cast<int>(::GetLastError());
}

void RemoveFile(const std::string& path) { ::DeleteFileW(Wide(path).c_str()); }
#else
constexpr std::size_t LongestName = NAME_MAX;

// Replacing a symbolic link would cut it from its file: the file it names is replaced instead.
std::string DestinationOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

int ProcessNumber() { return static_cast<int>(::getpid()); }

// Creates `path` only when no file has that name: 0, or -1 when one has, or errno.
int CreateNew(const std::string& path, bool keepModeOf, mode_t mode) {
    // The process's umask applies as to any new file; an earlier file's own mode is kept.
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) return errno == EEXIST ? -1 : errno;
    if (keepModeOf) (void)::fchmod(handle, mode & 07777);
    ::close(handle);
    return 0;
}

int ReplaceWith(const std::string& temporary, const std::string& destination) {
    return ::rename(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }
#endif

using platform::FolderPrefixOf;

std::string BaseName(const std::string& path) { return std::string(platform::FileNameOf(path)); }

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
#ifndef _WIN32
    struct stat existing {};
    const bool exists = ::stat(output.Destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
#endif
    // A hidden name beside the destination, so that the rename stays within one file system;
    // the name is cut so that the temporary name fits wherever the final one does.
    const std::string suffix = ".vantris-" + std::to_string(ProcessNumber()) + "-";
    std::string base = BaseName(output.Destination);
    constexpr std::size_t RoomForCounter = 10;
    if (base.size() + 1 + suffix.size() + RoomForCounter > LongestName)
        base.resize(LongestName - 1 - suffix.size() - RoomForCounter);
    const std::string stem = FolderPrefixOf(output.Destination) + "." + base + suffix;
    for (;;) {
        std::string temporary = stem + std::to_string(TemporaryCounter.fetch_add(1));
#ifdef _WIN32
        const int created = CreateNew(temporary);
#else
        const int created = CreateNew(temporary, exists, existing.st_mode);
#endif
        if (created == -1) continue;
        if (created != 0) RaiseSystemError(created, finalPath);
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
        if (const int error = ReplaceWith(output->Temporary, output->Destination); error != 0) {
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
        RemoveFile(output->Temporary);
        output->Temporary.clear();
        output->Registration.Release();
    }
}

}  // namespace vantris::cli
