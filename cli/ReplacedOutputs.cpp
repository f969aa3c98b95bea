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
#include "platform/FileSystem.h"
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

int ProcessNumber() { return static_cast<int>(::getpid()); }

// Creates `path` only when no file has that name: 0, or -1 when one has, or errno.
int CreateNew(const std::string& path, bool keepModeOf, mode_t mode, uid_t owner, gid_t group) {
    // The process's umask applies as to any new file; an earlier file's own mode is kept.
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) return errno == EEXIST ? -1 : errno;
    if (keepModeOf) {
        (void)::fchmod(handle, mode & 07777);
        // The owner too, where the system permits it (to root, or a group of one's own).
        (void)::fchown(handle, owner, group);
    }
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
    // Replacing a symbolic link would cut it from its file: the file it names is replaced
    // instead, also one still to be created.
    const platform::TLinkEnd end = platform::FollowLinks(finalPath);
    output.Destination = end.Path;
    // A device, a pipe or a process's open file is never swapped for a file (--keep-partial
    // writes through them).
    if (end.ThroughProcessFiles) RaiseAccessDenied(finalPath);
    switch (platform::KindOfPath(output.Destination)) {
        case platform::TFileKind::Missing:
        case platform::TFileKind::RegularFile:
        case platform::TFileKind::Directory:  // refused by the rename, with the system's reason
            break;
        default:
            RaiseAccessDenied(finalPath);
    }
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
        int created = 0;
        {
            // Created and registered at once, as a second signal sees it.
            const TCleanupSection section;
#ifdef _WIN32
            created = CreateNew(temporary);
#else
            created = CreateNew(temporary, exists, existing.st_mode, existing.st_uid, existing.st_gid);
#endif
            if (created == 0) {
                output.Temporary = std::move(temporary);
                output.Registration = TTemporaryFileRegistration(output.Temporary);
                return output.Temporary;
            }
        }
        if (created != -1) RaiseSystemError(created, finalPath);
    }
}

std::string TReplacedOutputs::FinalPathOf(const std::string& path) const {
    for (const TOutput* output : {&Obj, &Mtl})
        if (!output->Temporary.empty() && path == output->Temporary) return output->FinalPath;
    return path;
}

void TReplacedOutputs::Commit() {
    // Both destinations are asked before either is replaced: an MTL file renamed into place
    // beside an OBJ file that then cannot be would leave a pair of two runs.
    for (TOutput* output : {&Mtl, &Obj}) {
        if (output->Temporary.empty()) continue;
        if (const int refusal = platform::ReplacementRefusal(output->Destination); refusal != 0) {
            Discard();
            RaiseSystemError(refusal, output->FinalPath);
        }
    }
    // What the renames need of the disk is there first: a power cut after them leaves the new
    // files whole, not empty names over the earlier ones.
    for (TOutput* output : {&Mtl, &Obj}) {
        if (output->Temporary.empty()) continue;
        if (const int error = platform::SyncToDisk(output->Temporary); error != 0) {
            Discard();
            RaiseSystemError(error, output->FinalPath);
        }
    }
    int error = 0;
    const TOutput* failed = nullptr;
    {
        const TCleanupSection section;
        // For any other refusal the earlier MTL file keeps a second name until the OBJ file is
        // in place, and goes back if it cannot be.
        std::string earlierMtl;
        if (!Mtl.Temporary.empty() && !Obj.Temporary.empty() &&
            platform::KindOfPath(Mtl.Destination) == platform::TFileKind::RegularFile) {
            earlierMtl = Mtl.Temporary + "-earlier";
            if (platform::LinkAside(Mtl.Destination, earlierMtl) != 0) earlierMtl.clear();
        }
        const bool mtlExisted = platform::KindOfPath(Mtl.Destination) != platform::TFileKind::Missing;
        bool mtlReplaced = false;
        for (TOutput* output : {&Mtl, &Obj}) {
            if (output->Temporary.empty()) continue;
            if ((error = ReplaceWith(output->Temporary, output->Destination)) != 0) {
                failed = output;
                break;
            }
            output->Temporary.clear();
            output->Registration.Release();
            if (output == &Mtl) mtlReplaced = true;
        }
        if (failed == &Obj && mtlReplaced) {
            if (!earlierMtl.empty())
                (void)ReplaceWith(earlierMtl, Mtl.Destination);
            else if (!mtlExisted)
                RemoveFile(Mtl.Destination);
        }
        if (!earlierMtl.empty()) RemoveFile(earlierMtl);
        DiscardInSection();
    }
    if (failed) RaiseSystemError(error, failed->FinalPath);
}

void TReplacedOutputs::Discard() {
    const TCleanupSection section;
    DiscardInSection();
}

void TReplacedOutputs::DiscardInSection() {
    for (TOutput* output : {&Obj, &Mtl}) {
        if (output->Temporary.empty()) continue;
        RemoveFile(output->Temporary);
        output->Temporary.clear();
        output->Registration.Release();
    }
}

}  // namespace vantris::cli
