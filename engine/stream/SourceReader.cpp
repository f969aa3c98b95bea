/*
 * Serves reads of a source file from a window of it held in memory: Buffer[0] stands at file
 * offset BufferStart, and the next byte handed out is at BufferStart + Cursor. A read the window
 * cannot satisfy goes through ReadSlow to Refill, which slides the unread bytes forward and
 * appends more. MoveTo just re-aims the window, so skipped bytes outside it are not read.
 * OpenSource must come first, because it makes the buffer and empties the window.
 */
#include "stream/SourceReader.h"

#include <algorithm>
#include <bit>

namespace vantris {

TSourceReader::TSourceReader(std::size_t largestBlock) : LargestBlock(largestBlock) {}

TSourceReader::~TSourceReader() {
    if (Handle != platform::NoFile) platform::CloseQuietly(Handle);
}

void TSourceReader::OpenSource(const std::string& path) {
    platform::TFileStatus status;
    const platform::TFileHandle handle = platform::OpenForReading(path, status);
    // The old handle is given up after the new open has returned, so an open that raises leaves
    // the reader on its former file.
    if (Handle != platform::NoFile) platform::CloseQuietly(Handle);
    Handle = handle;
    KnownLength = status.Length;
    // A small file takes a small block; one that grows while it is read is still read whole.
    const std::size_t wanted = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        std::bit_ceil(std::max<std::uint64_t>(KnownLength, 1)), SmallestBlock, LargestBlock));
    if (Capacity < wanted) {
        Buffer.reset(new char[wanted]);
        Capacity = wanted;
    }
    BufferStart = 0;
    BufferLength = 0;
    Cursor = 0;
}

void TSourceReader::CloseSource() {
    if (Handle == platform::NoFile) return;
    const platform::TFileHandle handle = Handle;
    // Cleared before the close, so the destructor cannot close the same handle twice if Close
    // raises.
    Handle = platform::NoFile;
    platform::Close(handle);
}

std::uint64_t TSourceReader::AskLength() const { return platform::LengthOf(Handle); }

std::uint64_t TSourceReader::TotalLength() const {
    // Near the known end the walk decides whether to go on: the answer must be today's.
    if (EveryTime || Position() + ChunkHeaderSize >= KnownLength) KnownLength = AskLength();
    return KnownLength;
}

bool TSourceReader::Remains(std::uint64_t count) const {
    if (RemainingBytes() >= count) return true;
    // A cached length may be out of date for a file that has grown, so it is asked anew before the
    // answer is no.
    if (!EveryTime) KnownLength = AskLength();
    return RemainingBytes() >= count;
}

std::uint64_t TSourceReader::RemainingBytes() const {
    const std::uint64_t length = TotalLength();
    const std::uint64_t position = Position();
    return position < length ? length - position : 0;
}

void TSourceReader::MoveTo(std::uint64_t position) {
    if (position >= MaxSeekPosition) RaiseSeekTooFar();
    // The window's end counts as inside: the cursor then stands at BufferLength with nothing
    // available, and the next read refills.
    if (position >= BufferStart && position <= BufferStart + BufferLength) {
        Cursor = static_cast<std::size_t>(position - BufferStart);
        return;
    }
    BufferStart = position;
    BufferLength = 0;
    Cursor = 0;
}

bool TSourceReader::Refill() {
    const std::size_t unread = Available();
    if (Cursor > 0) {
        std::memmove(Buffer.get(), Buffer.get() + Cursor, unread);
        BufferStart += Cursor;
        Cursor = 0;
        BufferLength = unread;
    }
    const std::size_t got = platform::ReadAt(Handle, Buffer.get() + BufferLength, Capacity - BufferLength,
                                             BufferStart + BufferLength);
    // Nothing read means the end of the file; the unread bytes are still in the buffer and the
    // position is unchanged.
    if (got == 0) return false;
    BufferLength += got;
    if (!EveryTime) KnownLength = AskLength();
    return true;
}

void TSourceReader::GrowBlock(std::size_t bytes) {
    // Rounds up to a power of two within Capacity and BlockSize: 10000 bytes ask for 16384. The
    // caller ensures that Capacity is below BlockSize, as clamp needs ordered bounds.
    const std::size_t wanted = std::clamp(std::bit_ceil(bytes), Capacity, BlockSize);
    if (wanted <= Capacity) return;
    std::unique_ptr<char[]> grown(new char[wanted]);
    const std::size_t unread = Available();
    std::memcpy(grown.get(), Buffer.get() + Cursor, unread);
    Buffer = std::move(grown);
    Capacity = wanted;
    BufferStart += Cursor;
    BufferLength = unread;
    Cursor = 0;
}

void TSourceReader::ReadSlow(void* destination, std::size_t count) {
    // One refill may bring fewer bytes than asked for, hence the loop. `count` must fit in the
    // block; the primitive reads ask for 4 at most.
    while (Available() < count)
        if (!Refill()) RaiseReadBeyondEnd();
    std::memcpy(destination, Buffer.get() + Cursor, count);
    Cursor += count;
}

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
