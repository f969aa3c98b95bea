#include "output/OutputFile.h"

#include <utility>

#include "RunError.h"

namespace vantris {

TOutputFile::TOutputFile() : Buffer(new char[FirstCapacity]), Capacity(FirstCapacity) {}

TOutputFile::~TOutputFile() {
    Writer.Stop();
    if (Failure) WriteFailed = true;
    if (Handle == platform::NoFile) return;
    if (!WriteFailed) platform::WriteAllQuietly(Handle, Buffer.get(), Used);
    platform::CloseQuietly(Handle);
}

void TOutputFile::Create(const std::string& path, std::initializer_list<TFileIdentity> protectedFiles) {
    // Opened without emptying: the file is emptied only once it is known not to be a protected one.
    platform::TFileStatus status;
    const platform::TFileHandle handle = platform::OpenForWriting(path, status, ExistingOnly);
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
    BlocksWritten = 0;
}

void TOutputFile::Flush() {
    AwaitWriter();
    // Emptied first: what is handed over is the writer's, and stays out of the destructor's
    // last attempt.
    const std::size_t count = std::exchange(Used, 0);
    if (count == 0) return;
    if (!WritesBehind || BlocksWritten < BlocksWrittenInPlace) {
        ++BlocksWritten;
        platform::WriteAll(Handle, Buffer.get(), count, Path);
        return;
    }
    if (Capacity < BlockSize) {
        platform::WriteAll(Handle, Buffer.get(), count, Path);
        return;
    }
    if (!Spare) Spare.reset(new char[BlockSize]);
    std::swap(Buffer, Spare);
    HandedBytes = count;
    if (Writer.Hand()) return;
    std::swap(Buffer, Spare);
    platform::WriteAll(Handle, Buffer.get(), count, Path);
}

void TOutputFile::AwaitWriter() {
    Writer.Wait();
    if (!Failure) return;
    WriteFailed = true;
    Used = 0;
    std::rethrow_exception(std::exchange(Failure, nullptr));
}

void TOutputFile::WriteHandedBlock() noexcept {
    try {
        platform::WriteAll(Handle, Spare.get(), HandedBytes, Path);
    } catch (...) {
        Failure = std::current_exception();
    }
}

void TOutputFile::MakeRoom(std::size_t count) {
    if (Capacity < BlockSize) {
        // Straight to the full size: steps between would each be fresh memory to fault in.
        std::unique_ptr<char[]> larger(new char[BlockSize]);
        std::memcpy(larger.get(), Buffer.get(), Used);
        Buffer = std::move(larger);
        Capacity = BlockSize;
        if (Capacity - Used >= count) return;
    }
    Flush();
}

void TOutputFile::AppendLong(std::string_view text) {
    while (!text.empty()) {
        if (Used == Capacity) MakeRoom(1);
        const std::size_t take = std::min(text.size(), Capacity - Used);
        std::memcpy(Buffer.get() + Used, text.data(), take);
        Used += take;
        text.remove_prefix(take);
    }
}

void TOutputFile::Close() {
    if (Handle == platform::NoFile) return;
    AwaitWriter();
    Writer.Stop();
    // The last block is written here: the run waits for it anyway.
    const std::size_t count = std::exchange(Used, 0);
    platform::WriteAll(Handle, Buffer.get(), count, Path);
    const platform::TFileHandle handle = Handle;
    Handle = platform::NoFile;
    platform::Close(handle, Path);
}

}  // namespace vantris
