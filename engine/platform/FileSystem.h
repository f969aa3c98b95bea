#pragma once
// The engine's only door to the system's files. Paths are UTF-8 text; every failure raises the
// run's error with the system's own error number and the message that number gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileIdentity.h"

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
// once the caller knows which file it got).
TFileHandle OpenForWriting(const std::string& path, TFileStatus& status);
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

// The system's own description of an error number ("No space left on device"), empty when it
// has none.
std::string DescribeSystemError(int systemError);

// The run's message for a system error number: "File not found", "Invalid filename", "Too many
// open files", "File access denied", or "I/O error N".
std::string MessageForSystemError(int systemError);

}  // namespace vantris::platform
