#include "OutputFile.h"

#include "RunError.h"

namespace vantris {

TOutputFile::TOutputFile() : Buffer(new char[BlockSize]) {}

TOutputFile::~TOutputFile() {
    if (Handle == platform::NoFile) return;
    platform::WriteAllQuietly(Handle, Buffer.get(), Used);
    platform::CloseQuietly(Handle);
}

void TOutputFile::Create(const std::string& path, std::initializer_list<TFileIdentity> protectedFiles) {
    // Opened without emptying: the file is emptied only once it is known not to be a protected one.
    platform::TFileStatus status;
    const platform::TFileHandle handle = platform::OpenForWriting(path, status);
    for (const TFileIdentity& protectedFile : protectedFiles) {
        if (status.Identity.SameFileAs(protectedFile)) {
            platform::CloseQuietly(handle);
            RaiseAccessDenied(path);
        }
    }
    // Devices and pipes cannot be truncated and have nothing to empty.
    if (status.IsRegularFile && status.Length != 0) {
        try {
            platform::EmptyFile(handle, path);
        } catch (...) {
            platform::CloseQuietly(handle);
            throw;
        }
    }
    Handle = handle;
    Path = path;
    Used = 0;
}

void TOutputFile::Flush() {
    // Emptied first: what fails to reach the file stays out of the destructor's last attempt.
    const std::size_t count = Used;
    Used = 0;
    platform::WriteAll(Handle, Buffer.get(), count, Path);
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
    if (Handle == platform::NoFile) return;
    Flush();
    const platform::TFileHandle handle = Handle;
    Handle = platform::NoFile;
    platform::Close(handle, Path);
}

}  // namespace vantris
