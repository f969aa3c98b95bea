#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RunError.h"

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

// Opens `path` and fills `status`; on failure nothing is left open.
platform::TFileHandle OpenWithStatus(const std::string& path, int flags, platform::TFileStatus& status) {
    const int handle = ::open(path.c_str(), flags, 0666);
    if (handle < 0) RaiseSystemError(errno, path);
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        const int error = errno;
        ::close(handle);
        RaiseSystemError(error);
    }
    status = StatusOfStat(info);
    return handle;
}

}  // namespace

void RaiseSystemError(int systemError, const std::string& path) {
    if (systemError == ENOENT && !path.empty() && !IsDirectory(ParentDirectory(path)))
        throw TRunError("Invalid filename", systemError, path);
    throw TRunError(platform::MessageForSystemError(systemError), systemError, path);
}

void RaiseAccessDenied(const std::string& path) { throw TRunError("File access denied", EACCES, path); }

namespace platform {

std::string MessageForSystemError(int systemError) {
    switch (systemError) {
        case ENOENT:
            return "File not found";
        case ENOTDIR:
            return "Invalid filename";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(systemError);
    }
}

TFileHandle OpenForReading(const std::string& path, TFileStatus& status) {
    // O_NONBLOCK: a named pipe without a writer would keep the open waiting for ever; files read
    // the same either way.
    const TFileHandle file = OpenWithStatus(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, status);
    if (status.IsDirectory) {
        ::close(Descriptor(file));
        RaiseAccessDenied();
    }
    return file;
}

TFileHandle OpenForWriting(const std::string& path, TFileStatus& status) {
    return OpenWithStatus(path, O_WRONLY | O_CREAT | O_CLOEXEC, status);
}

void EmptyFile(TFileHandle file, const std::string& path) {
    if (::ftruncate(Descriptor(file), 0) != 0) RaiseSystemError(errno, path);
}

std::uint64_t LengthOf(TFileHandle file) {
    struct stat info {};
    if (::fstat(Descriptor(file), &info) != 0) RaiseSystemError(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t ReadAt(TFileHandle file, void* destination, std::size_t count, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(Descriptor(file), destination, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) RaiseSystemError(errno);
    }
}

void WriteAll(TFileHandle file, const void* data, std::size_t count, const std::string& path) {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(Descriptor(file), next, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            RaiseSystemError(errno, path);
        }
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
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
}

void WriteAllQuietly(TFileHandle file, const void* data, std::size_t count) noexcept {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(Descriptor(file), next, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        next += put;
        count -= static_cast<std::size_t>(put);
    }
}

void Close(TFileHandle file, const std::string& path) {
    if (::close(Descriptor(file)) != 0) RaiseSystemError(errno, path);
}

void CloseQuietly(TFileHandle file) noexcept { ::close(Descriptor(file)); }

bool IsDirectory(const std::string& path) { return vantris::IsDirectory(path); }

std::string DescribeSystemError(int systemError) {
    const char* description = ::strerrordesc_np(systemError);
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

}  // namespace platform

}  // namespace vantris
