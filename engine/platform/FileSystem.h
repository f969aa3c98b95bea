#pragma once
// The engine's only door to the system's files. Paths are UTF-8 text; every failure raises the
// run's error with the system's own error number and the message that number gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"

namespace vantris {
enum class TRunErrorKind : std::uint8_t;  // RunError.h
}  // namespace vantris

namespace vantris::platform {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using TFileHandle = std::intptr_t;
inline constexpr TFileHandle NoFile = -1;

struct TFileStatus {
    std::uint64_t Length = 0;
    bool IsDirectory = false;
    bool IsRegularFile = false;  // devices and pipes have nothing to empty
    TFileIdentity Identity;
};

// Opens an existing file for reading only, shared with other readers and writers; a directory is
// refused with "File access denied". `status` describes the opened file.
TFileHandle OpenForReading(const std::string& path, TFileStatus& status);
// Opens a file for writing, creating it when missing but never emptying it (EmptyFile does that,
// once the caller knows which file it got). A named pipe is waited for until it has a reader,
// or until `abandoned` (see AbandonWaitsWhen) says to give up: the error is then EINTR's.
// With `existingOnly` a missing file is an error, never created.
TFileHandle OpenForWriting(const std::string& path, TFileStatus& status, bool existingOnly = false);
// Asked every few milliseconds while an open waits; none by default.
void AbandonWaitsWhen(bool (*abandoned)());
void EmptyFile(TFileHandle file, const std::string& path);
// The file's length as the system reports it now.
std::uint64_t LengthOf(TFileHandle file);
// Reads up to `count` bytes at `offset`; 0 only at the end of the file.
std::size_t ReadAt(TFileHandle file, void* destination, std::size_t count, std::uint64_t offset);
// Failures of writes and closes name `path` in the run's error (empty: the source's reading).
void WriteAll(TFileHandle file, const void* data, std::size_t count, const std::string& path);
// Writes all `count` bytes at `offset`, leaving the file's own position aside where the system can.
void WriteAllAt(TFileHandle file, const void* data, std::size_t count, std::uint64_t offset,
                const std::string& path);
// As WriteAll, for the last attempt after a failure: stops at the first error, raises nothing.
void WriteAllQuietly(TFileHandle file, const void* data, std::size_t count) noexcept;
void Close(TFileHandle file, const std::string& path = {});
void CloseQuietly(TFileHandle file) noexcept;

// Unknown identities (the file cannot be asked) never match.
TFileIdentity IdentityOfPath(const std::string& path);
TFileIdentity IdentityOfHandle(TFileHandle file);
// The length of a regular file at `path`, 0 for anything else or when it cannot be asked.
std::uint64_t RegularFileLength(const std::string& path);

bool IsDirectory(const std::string& path);

enum class TFileKind {
    Missing,
    RegularFile,
    Directory,
    NamedPipe,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other
};
// What `path` names, its symbolic links followed.
TFileKind KindOfPath(const std::string& path);

struct TLinkEnd {
    std::string Path;  // where the chain of symbolic links at the path ends, also at a missing file
    // A link on the way names a process's open file (/dev/stdout, /proc/self/fd/1): what that
    // is depends on who runs the program, so it is never replaced.
    bool ThroughProcessFiles = false;
};
// The path itself when it is not a symbolic link (and on Windows, where links are left alone).
TLinkEnd FollowLinks(const std::string& path);

// The system's error number when the existing file `path` cannot be replaced by a rename (a
// directory, an immutable or append-only file); 0 otherwise, also when it is missing.
int ReplacementRefusal(const std::string& path);

// Whether `path` is a regular file marked read-only (Windows' attribute, which refuses a rename
// over it); false on POSIX, where its mode refuses no rename.
bool IsReadOnlyFile(const std::string& path);

// Whether the file system of `folder` takes names that differ only in letter case for one file.
bool NamesIgnoreCase(const std::string& folder);

// A second name `aside` for the existing file `existing`: 0, or the system's error number.
int LinkAside(const std::string& existing, const std::string& aside);

// The files a source pattern names where the system leaves `*` and `?` to the program (Windows,
// in the last name of the path), in byte order; `pattern` says whether the path was one. Where
// the shell expands them (POSIX), the path itself: a name there may hold both characters.
std::vector<std::string> FilesMatching(const std::string& path, bool& pattern);

// The names of the files (not folders) in `folder`, a folder prefix as FolderPrefixOf gives it
// (empty: the current folder), in byte order; none when it cannot be read.
std::vector<std::string> FileNamesIn(const std::string& folder);

// What a file created to replace a regular file takes over from it: its mode and owner (POSIX);
// nothing on Windows, or when no regular file is there.
struct TReplacedFileTraits {
    bool Known = false;
    std::uint32_t Mode = 0;
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
};
TReplacedFileTraits TraitsOfRegularFile(const std::string& path);

// Creates an empty file at `path` only when no file has that name, with `traits` where known
// (the process's umask applies otherwise, as to any new file): 0, -1 when a file has that name,
// or the system's error number.
int CreateNewFile(const std::string& path, const TReplacedFileTraits& traits);

// Puts `source` in place of `destination` at once, replacing a file there: 0, or the system's
// error number.
int RenameOver(const std::string& source, const std::string& destination);

// Removes the file at `path`; a failure is left unsaid.
void RemoveFile(const std::string& path) noexcept;
// As RemoveFile, safe in a signal handler.
void RemoveFileInSignalHandler(const char* path) noexcept;

// ENAMETOOLONG when `path`, or its last name, is longer than its file system takes; 0 otherwise.
// Windows refuses a name too long for it (206) at the open itself: 0 there.
int NameTooLong(const std::string& path);

// Writes what the system holds of the file at `path` to the disk: 0, or the system's error number
// of a failed sync (a file that cannot be opened for it is left to the system: 0).
int SyncToDisk(const std::string& path);

// The system's own description of an error number ("No space left on device"), empty when it
// has none.
std::string DescribeSystemError(int systemError);

// The kind of failure a system error number is, which gives the run's message: "File not found",
// "Invalid filename", "Too many open files", "File access denied", or "I/O error N".
TRunErrorKind KindOfSystemError(int systemError);

}  // namespace vantris::platform
