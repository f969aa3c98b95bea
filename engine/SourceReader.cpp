/*
 * Reads the source through one buffer, filled by `pread` at explicit offsets. The first buffered
 * byte stands for file offset BufferStart, and MoveTo and Refill keep BufferStart, BufferLength
 * and Cursor in step. Reads use what is buffered and call Refill for more; it returns false at the
 * end of the file and raises system failures. The length is cached in KnownLength and asked again
 * where a stale answer could matter.
 */
#include "SourceReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemFile.h"

namespace vantris {

TSourceReader::TSourceReader() : Buffer(new char[BlockSize]) {}

TSourceReader::~TSourceReader() {
    if (Handle >= 0) ::close(Handle);
}

void TSourceReader::OpenSource(const std::string& path) {
    // O_NONBLOCK: a named pipe without a writer would keep the open waiting for ever; files read
    // the same either way.
    struct stat info {};
    const int handle = OpenWithStatus(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, info);
    // A directory can be opened read-only, so it has to be refused here. The previous source is
    // closed only after this check, and a refused path leaves it in place.
    if (S_ISDIR(info.st_mode)) {
        ::close(handle);
        RaiseAccessDenied();
    }
    if (Handle >= 0) ::close(Handle);
    Handle = handle;
    KnownLength = static_cast<std::uint64_t>(info.st_size);
    BufferStart = 0;
    BufferLength = 0;
    Cursor = 0;
}

void TSourceReader::CloseSource() {
    if (Handle < 0) return;
    const int handle = Handle;
    // Cleared before the close, so that the destructor does not close the same number again if
    // this raises.
    Handle = -1;
    if (::close(handle) != 0) RaiseSystemError(errno);
}

std::uint64_t TSourceReader::AskLength() const {
    struct stat info {};
    if (::fstat(Handle, &info) != 0) RaiseSystemError(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t TSourceReader::TotalLength() const {
    // Near the known end the walk decides whether to go on: the answer must be today's.
    constexpr std::uint64_t ChunkHeaderBytes = 12;
    // With a known length of 100, position 87 uses the cached value and position 88 asks again.
    if (EveryTime || Position() + ChunkHeaderBytes >= KnownLength) KnownLength = AskLength();
    return KnownLength;
}

bool TSourceReader::Remains(std::uint64_t count) const {
    if (RemainingBytes() >= count) return true;
    // A shortfall is believed only after a fresh look, since the file may have grown.
    if (!EveryTime) KnownLength = AskLength();
    return RemainingBytes() >= count;
}

std::uint64_t TSourceReader::RemainingBytes() const {
    const std::uint64_t length = TotalLength();
    const std::uint64_t position = Position();
    // A position past the end gives 0 instead of wrapping round to a huge count.
    return position < length ? length - position : 0;
}

void TSourceReader::MoveTo(std::uint64_t position) {
    if (position >= MaxSeekPosition) RaiseSeekTooFar();
    // The end of the buffered range counts as inside: with 500 bytes from offset 1000, a move to
    // 1500 keeps the buffer and 1501 drops it. Neither reads the file.
    if (position >= BufferStart && position <= BufferStart + BufferLength) {
        Cursor = static_cast<std::size_t>(position - BufferStart);
        return;
    }
    BufferStart = position;
    BufferLength = 0;
    Cursor = 0;
}

// Slides the unread bytes to the front, then reads once into the space behind them; a short read
// still counts as success, so callers loop.
bool TSourceReader::Refill() {
    const std::size_t unread = Available();
    if (Cursor > 0) {
        std::memmove(Buffer.get(), Buffer.get() + Cursor, unread);
        BufferStart += Cursor;
        Cursor = 0;
        BufferLength = unread;
    }
    for (;;) {
        const ssize_t got = ::pread(Handle, Buffer.get() + BufferLength, BlockSize - BufferLength,
                                    static_cast<off_t>(BufferStart + BufferLength));
        if (got > 0) {
            BufferLength += static_cast<std::size_t>(got);
            if (!EveryTime) KnownLength = AskLength();
            return true;
        }
        if (got == 0) return false;
        if (errno != EINTR) RaiseSystemError(errno);
    }
}

// `count` must not exceed BlockSize, because all of it has to be in the buffer at once.
void TSourceReader::ReadSlow(void* destination, std::size_t count) {
    while (Available() < count)
        if (!Refill()) RaiseReadBeyondEnd();
    std::memcpy(destination, Buffer.get() + Cursor, count);
    Cursor += count;
}

// NULs are dropped wherever they stand but still use up the count: four bytes `a`, NUL, `b`, NUL
// give `ab` and move the cursor by 4.
std::string TSourceReader::ReadFixedString(std::int32_t count) {
    std::string text;
    if (count <= 0) return text;
    // The text grows only with bytes that really are there, whatever the count claims.
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
        if (Available() == 0 && !Refill()) RaiseReadBeyondEnd();
        const std::size_t take = std::min(left, Available());
        const char* first = Buffer.get() + Cursor;
        for (std::size_t i = 0; i < take; ++i)
            if (first[i] != '\0') text.push_back(first[i]);
        Cursor += take;
        left -= take;
    }
    return text;
}

}  // namespace vantris
