/*
 * Wraps the Linux file calls so that the rest of the engine sees plain handles, statuses and one
 * kind of error. Calls that must succeed turn errno into the run's error, while probes answer with
 * a default and the steps of replacing a file return the error number for the caller to act on. A
 * handle is the descriptor itself, widened, and belongs to the caller from a successful open until
 * Close or CloseQuietly. The only state shared between calls is the callback that can end a wait
 * for a named pipe. Replacing a file is split into separate calls for resolving links, asking for
 * refusals, creating, syncing and renaming, and their order is left to the caller.
 */
#include "platform/FileSystem.h"

#include <dirent.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "RunError.h"
#include "platform/Paths.h"

namespace vantris {

namespace {

std::string ParentDirectory(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An inode number is unique only within its file system, so the device number goes with it.
TFileIdentity IdentityOfStatus(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

platform::TFileStatus StatusOfStat(const struct stat& info) {
    platform::TFileStatus status;
    status.Length = static_cast<std::uint64_t>(info.st_size);
    status.IsDirectory = S_ISDIR(info.st_mode);
    status.IsRegularFile = S_ISREG(info.st_mode);
    status.Identity = IdentityOfStatus(info);
    return status;
}

int Descriptor(platform::TFileHandle file) { return static_cast<int>(file); }

// The status of a file just opened; on failure the file is closed.
platform::TFileStatus StatusOfOpened(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        // Kept before the close, which may overwrite errno.
        const int error = errno;
        ::close(handle);
        RaiseSystemError(error);
    }
    return StatusOfStat(info);
}

// Opens `path` and fills `status`; on failure nothing is left open.
platform::TFileHandle OpenWithStatus(const std::string& path, int flags, platform::TFileStatus& status) {
    const int handle = ::open(path.c_str(), flags, 0666);
    // Relies on the raise not returning: a negative handle must not reach StatusOfOpened.
    if (handle < 0) RaiseSystemError(errno, path);
    status = StatusOfOpened(handle);
    return handle;
}

}  // namespace

// ENOENT alone does not tell a missing file from a missing folder, so the parent is asked. For
// "maps/a.bsp" the parent is "maps": if that is no directory the result is InvalidFilename,
// otherwise FileNotFound. Without a path the error number decides alone.
TRunError SystemRunError(int systemError, const std::string& path) {
    if (systemError == ENOENT && !path.empty() && !IsDirectory(ParentDirectory(path)))
        return TRunError(TRunErrorKind::InvalidFilename, systemError, path);
    return TRunError(platform::KindOfSystemError(systemError), systemError, path);
}

void RaiseAccessDenied(const std::string& path) {
    throw TRunError(TRunErrorKind::AccessDenied, EACCES, path);
}

namespace platform {

// Sorts by number only; SystemRunError refines ENOENT with the path before asking here. Numbers
// not listed, such as ENOSPC or the EINTR of an abandoned wait, become SystemError.
TRunErrorKind KindOfSystemError(int systemError) {
    switch (systemError) {
        case ENOENT:
            return TRunErrorKind::FileNotFound;
        case ENOTDIR:
            return TRunErrorKind::InvalidFilename;
        case EMFILE:
        case ENFILE:
            return TRunErrorKind::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return TRunErrorKind::AccessDenied;
        default:
            return TRunErrorKind::SystemError;
    }
}

TFileHandle OpenForReading(const std::string& path, TFileStatus& status) {
    // O_NONBLOCK: a named pipe without a writer would keep the open waiting for ever; files read
    // the same either way.
    const TFileHandle file = OpenWithStatus(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, status);
    // POSIX lets a directory be opened read-only, so the open succeeds and the refusal has to be
    // made here, after giving the descriptor back.
    if (status.IsDirectory) {
        ::close(Descriptor(file));
        RaiseAccessDenied();
    }
    return file;
}

namespace {
// Atomic, so that it can be set on one thread while another waits in OpenForWriting. Null means
// that a wait has no end but a reader.
std::atomic<bool (*)()> WaitAbandoned{nullptr};
}  // namespace

void AbandonWaitsWhen(bool (*abandoned)()) { WaitAbandoned.store(abandoned); }

TFileHandle OpenForWriting(const std::string& path, TFileStatus& status, bool existingOnly) {
    // Not blocking: a named pipe without a reader fails at once (ENXIO) instead of holding the
    // open where no stop can reach it; it is tried again until a reader comes or the wait ends.
    for (;;) {
        const int handle =
            ::open(path.c_str(), O_WRONLY | (existingOnly ? 0 : O_CREAT) | O_CLOEXEC | O_NONBLOCK, 0666);
        if (handle >= 0) {
            const int flags = ::fcntl(handle, F_GETFL);
            // Only the open had to be non-blocking. Left on, the flag would make writes to a full
            // pipe fail with EAGAIN, which WriteAll raises as an error instead of waiting.
            if (flags != -1) (void)::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
            status = StatusOfOpened(handle);
            return handle;
        }
        // Kept before the stat below, which overwrites errno when it fails.
        const int error = errno;
        struct stat info {};
        // ENXIO can also come from a device or a socket, where waiting would not help, so only a
        // pipe goes on to the retry.
        if (error != ENXIO || ::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
            RaiseSystemError(error, path);
        // Loaded once, so the pointer tested is the pointer called even if another is set in
        // between.
        const auto abandoned = WaitAbandoned.load();
        if (abandoned && abandoned()) RaiseSystemError(EINTR, path);
        // 10,000,000 ns is 10 ms. A signal cuts the sleep short, which only brings the next try
        // forward.
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

void EmptyFile(TFileHandle file, const std::string& path) {
    if (::ftruncate(Descriptor(file), 0) != 0) RaiseSystemError(errno, path);
}

std::uint64_t LengthOf(TFileHandle file) {
    struct stat info {};
    if (::fstat(Descriptor(file), &info) != 0) RaiseSystemError(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

// May return fewer bytes than asked before the end of the file, so a caller that needs all of them
// goes on from the new offset. Only an interrupted read is repeated here. The file's own position
// is neither used nor moved.
std::size_t ReadAt(TFileHandle file, void* destination, std::size_t count, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(Descriptor(file), destination, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) RaiseSystemError(errno);
    }
}

void WriteAll(TFileHandle file, const void* data, std::size_t count, const std::string& path) {
    const char* next = static_cast<const char*>(data);
    // One write may take only part of the data: with 10 bytes left and 4 taken, the next round
    // starts 4 bytes further with 6 to go. A count of 0 writes nothing and succeeds.
    while (count > 0) {
        const ssize_t put = ::write(Descriptor(file), next, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            RaiseSystemError(errno, path);
        }
        // No progress and no errno: reported as a full disk, since trying again could loop for
        // ever.
        if (put == 0) RaiseSystemError(ENOSPC, path);
        next += put;
        count -= static_cast<std::size_t>(put);
    }
}

void WriteAllAt(TFileHandle file, const void* data, std::size_t count, std::uint64_t offset,
                const std::string& path) {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::pwrite(Descriptor(file), next, count, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            RaiseSystemError(errno, path);
        }
        if (put == 0) RaiseSystemError(ENOSPC, path);
        next += put;
        // Unlike write, pwrite does not move the file's position, so the offset has to advance
        // with the data.
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
}

void WriteAllQuietly(TFileHandle file, const void* data, std::size_t count) noexcept {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(Descriptor(file), next, count);
        if (put < 0 && errno == EINTR) continue;
        // Stops on zero as well as on an error, so the loop cannot spin without progress.
        if (put <= 0) return;
        next += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Some file systems report a failed write only at the close, so the result counts. Linux releases
// the descriptor even then: it must not be closed a second time.
void Close(TFileHandle file, const std::string& path) {
    if (::close(Descriptor(file)) != 0) RaiseSystemError(errno, path);
}

void CloseQuietly(TFileHandle file) noexcept { ::close(Descriptor(file)); }

// The qualified name matters: unqualified, the call would find this function again and never end.
bool IsDirectory(const std::string& path) { return vantris::IsDirectory(path); }

std::string DescribeSystemError(int systemError) {
    const char* description = ::strerrordesc_np(systemError);
    // The description is null for an unknown number, and a string must not be built from null.
    return description ? description : "";
}

TFileIdentity IdentityOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return IdentityOfStatus(info);
}

TFileIdentity IdentityOfHandle(TFileHandle file) {
    struct stat info {};
    if (::fstat(Descriptor(file), &info) != 0) return {};
    return IdentityOfStatus(info);
}

std::uint64_t RegularFileLength(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
               ? static_cast<std::uint64_t>(info.st_size)
               : 0;
}

TFileKind KindOfPath(const std::string& path) {
    struct stat info {};
    // Every failed stat counts as missing, including a link whose target is gone and a folder that
    // may not be searched.
    if (::stat(path.c_str(), &info) != 0) return TFileKind::Missing;
    switch (info.st_mode & S_IFMT) {
        case S_IFREG:
            return TFileKind::RegularFile;
        case S_IFDIR:
            return TFileKind::Directory;
        case S_IFIFO:
            return TFileKind::NamedPipe;
        case S_IFCHR:
            return TFileKind::CharacterDevice;
        case S_IFBLK:
            return TFileKind::BlockDevice;
        case S_IFSOCK:
            return TFileKind::Socket;
        default:
            return TFileKind::Other;
    }
}

// Resolves one link per round, since the end of the chain may be a file that does not exist yet:
// there lstat fails and the path reached so far is the answer. A chain longer than 40 links, or a
// circle, stops at the path of the last round.
TLinkEnd FollowLinks(const std::string& path) {
    TLinkEnd end{path, false};
    // The system's own limit of links in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(end.Path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        char text[PATH_MAX];
        const ssize_t length = ::readlink(end.Path.c_str(), text, sizeof text);
        // readlink adds no terminating zero and cuts a long target silently, so a completely
        // filled buffer is taken as cut and the link is left unresolved.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) break;
        const std::string link(text, static_cast<std::size_t>(length));
        // Once set the mark stays, wherever later links lead.
        if (link.starts_with("/proc/") || link.starts_with("/dev/fd/")) end.ThroughProcessFiles = true;
        const auto slash = end.Path.find_last_of('/');
        // A relative target counts from the link's own folder: "/a/b" pointing to "c" gives
        // "/a/c", and to "/x/y" gives "/x/y". A ".." in the target stays in the path for the
        // system to resolve.
        end.Path =
            link.starts_with('/') || slash == std::string::npos ? link : end.Path.substr(0, slash + 1) + link;
    }
    return end;
}

int ReplacementRefusal(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // Devices, pipes and sockets are not refused here; callers learn of them through KindOfPath.
    if (!S_ISREG(info.st_mode)) return 0;
    // A rename over an immutable or append-only file fails; asked first, so that a pair of files
    // is not left half replaced.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (handle < 0) return 0;
    int flags = 0;
    const bool known = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(handle);
    // A file system that does not support the flags query gives no refusal, so the rename itself
    // can still fail.
    return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0 ? EPERM : 0;
}

bool IsReadOnlyFile(const std::string&) { return false; }

// Asks the file system's type first, then the folder's own flag. Whatever cannot be asked counts
// as case-sensitive.
bool NamesIgnoreCase(const std::string& folder) {
    struct statfs system {};
    if (::statfs(folder.c_str(), &system) == 0) {
        switch (static_cast<unsigned long>(system.f_type)) {
            case MSDOS_SUPER_MAGIC:  // FAT and VFAT
            case 0x2011BAB0UL:       // exFAT
            case 0x5346544EUL:       // NTFS
            case 0x7366746EUL:       // NTFS (ntfs3)
                return true;
            default:
                break;
        }
    }
    // ext4 and f2fs fold case in folders marked for it.
    constexpr int CaseFoldFlag = 0x40000000;
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return false;
    int flags = 0;
    const bool folds = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 && (flags & CaseFoldFlag) != 0;
    ::close(handle);
    return folds;
}

// A hard link: both names must be on one file system, and an existing `aside` is not replaced but
// gives EEXIST.
int LinkAside(const std::string& existing, const std::string& aside) {
    return ::link(existing.c_str(), aside.c_str()) == 0 ? 0 : errno;
}

int SyncToDisk(const std::string& path) {
    // A file this user may not open for reading (a mode kept from an earlier file) is left to
    // the system's own writing: only a failed sync fails.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (handle < 0) return 0;
    // fsync writes out the whole file's pending data, whichever descriptor wrote it, so a
    // read-only one is enough.
    const int error = ::fsync(handle) == 0 ? 0 : errno;
    ::close(handle);
    return error;
}

TReplacedFileTraits TraitsOfRegularFile(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return {};
    // The mode still holds the file type bits here; CreateNewFile masks them off, so 0100644
    // becomes 0644.
    return {true, static_cast<std::uint32_t>(existing.st_mode), static_cast<std::uint32_t>(existing.st_uid),
            static_cast<std::uint32_t>(existing.st_gid)};
}

// O_EXCL makes the check and the creation one step, so two processes cannot both get the name; a
// symbolic link there counts as taken, even a dangling one. Traits are applied as far as the
// system allows: a refused mode or owner still returns 0.
int CreateNewFile(const std::string& path, const TReplacedFileTraits& traits) {
    // The process's umask applies as to any new file; an earlier file's own mode is kept.
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) return errno == EEXIST ? -1 : errno;
    if (traits.Known) {
        (void)::fchmod(handle, static_cast<mode_t>(traits.Mode & 07777));
        // The owner too, where the system permits it (to root, or a group of one's own).
        (void)::fchown(handle, static_cast<uid_t>(traits.Owner), static_cast<gid_t>(traits.Group));
    }
    ::close(handle);
    return 0;
}

// The swap is atomic only within one file system; across two it fails with EXDEV and nothing is
// moved.
int RenameOver(const std::string& source, const std::string& destination) {
    return ::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) noexcept { ::unlink(path.c_str()); }

// Takes a plain pointer because building a string may allocate, which a signal handler must not
// do; unlink itself is allowed there.
void RemoveFileInSignalHandler(const char* path) noexcept { ::unlink(path); }

int NameTooLong(const std::string& path) {
    // PATH_MAX counts the terminating zero, so a path of exactly that size is already too long.
    if (path.size() >= PATH_MAX) return ENAMETOOLONG;
    const long limit = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when the folder cannot be asked or has no limit; NAME_MAX then stands in.
    // Lengths are in bytes: with a limit of 255, a name of 256 bytes is refused.
    const long longest = limit > 0 ? limit : NAME_MAX;
    return FileNameOf(path).size() > static_cast<std::size_t>(longest) ? ENAMETOOLONG : 0;
}

std::vector<std::string> FilesMatching(const std::string& path, bool& pattern) {
    pattern = false;
    return {path};
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* const listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (entry->d_type == DT_REG) {
            names.push_back(name);
            continue;
        }
        // A link, or a file system that does not tell the kind: asked of the file itself.
        struct stat info {};
        // The name is appended directly, so `folder` must end in its separator: "maps/" and
        // "a.wad" give "maps/a.wad". With an empty folder the bare name is looked up in the
        // current one, matching the "." opened above.
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
            ::stat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    ::closedir(listing);
    // readdir gives names in no fixed order; sorting makes the result the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform

}  // namespace vantris
