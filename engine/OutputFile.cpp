#include "OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RunError.h"
#include "SystemFile.h"

namespace vantris {

TOutputFile::TOutputFile() : Buffer(new char[BlockSize]) {}

TOutputFile::~TOutputFile() {
    if (Handle < 0) return;
    const char* data = Buffer.get();
    std::size_t left = Used;
    while (left > 0) {
        const ssize_t put = ::write(Handle, data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    ::close(Handle);
}

void TOutputFile::Create(const std::string& path, std::initializer_list<TFileIdentity> protectedFiles) {
    // No O_TRUNC: the file is emptied only once it is known not to be the protected one.
    struct stat info {};
    const int handle = OpenWithStatus(path, O_WRONLY | O_CREAT | O_CLOEXEC, info);
    const TFileIdentity created = IdentityOfStatus(info);
    for (const TFileIdentity& protectedFile : protectedFiles) {
        if (created.SameFileAs(protectedFile)) {
            ::close(handle);
            RaiseAccessDenied(path);
        }
    }
    // Devices and pipes cannot be truncated and have nothing to empty.
    if (S_ISREG(info.st_mode) && info.st_size != 0 && ::ftruncate(handle, 0) != 0) {
        const int error = errno;
        ::close(handle);
        RaiseSystemError(error, path);
    }
    Handle = handle;
    Path = path;
    Used = 0;
}

void TOutputFile::Flush() {
    const char* data = Buffer.get();
    std::size_t left = Used;
    while (left > 0) {
        const ssize_t put = ::write(Handle, data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // Keep what did not reach the file out of the destructor's last attempt.
            Used = 0;
            RaiseSystemError(error, Path);
        }
        if (put == 0) {
            Used = 0;
            RaiseSystemError(ENOSPC, Path);
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    Used = 0;
}

void TOutputFile::AppendLong(std::string_view text) {
    while (!text.empty()) {
        if (Used == BlockSize) Flush();
        const std::size_t take = std::min(text.size(), BlockSize - Used);
        std::memcpy(Buffer.get() + Used, text.data(), take);
        Used += take;
        text.remove_prefix(take);
    }
}

void TOutputFile::Close() {
    if (Handle < 0) return;
    Flush();
    const int handle = Handle;
    Handle = -1;
    if (::close(handle) != 0) RaiseSystemError(errno, Path);
}

}  // namespace vantris
