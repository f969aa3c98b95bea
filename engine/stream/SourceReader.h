#pragma once
// Little-endian reader of the source file. Reads go through one large block buffer; the
// primitive reads are inline so that reading a vertex costs no call into the file system.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "RunError.h"
#include "stream/ChunkHeader.h"
#include "platform/FileSystem.h"

namespace vantris {

// Positions the reader refuses to move to (a seek of 2^31 or more fails).
inline constexpr std::uint64_t MaxSeekPosition = 0x80000000ULL;

class TSourceReader {
public:
    static constexpr std::size_t BlockSize = 1 << 18;
    // The block of a file smaller than BlockSize is the file's size, but no less than this.
    static constexpr std::size_t SmallestBlock = 1 << 12;

    // Blocks of at most `largestBlock` bytes: large for a run, which reads every byte; small for
    // a walk that reads a few words per chunk and moves past the rest.
    explicit TSourceReader(std::size_t largestBlock = BlockSize);
    ~TSourceReader();
    TSourceReader(const TSourceReader&) = delete;
    TSourceReader& operator=(const TSourceReader&) = delete;

    void OpenSource(const std::string& path);
    void CloseSource();

    std::int32_t ReadInt32() {
        std::int32_t value;
        ReadRaw(&value, 4);
        return value;
    }
    std::uint32_t ReadUInt32() {
        std::uint32_t value;
        ReadRaw(&value, 4);
        return value;
    }
    float ReadSingle() {
        char bytes[4];
        ReadRaw(bytes, 4);
        return SingleAt(bytes);
    }
    std::uint16_t ReadWord() {
        std::uint16_t value;
        ReadRaw(&value, 2);
        return value;
    }
    std::uint8_t ReadByte() {
        std::uint8_t value;
        ReadRaw(&value, 1);
        return value;
    }
    // Reads `count` records of `Size` bytes, in order. Records that the block holds whole go to
    // run(records, runLength) a run at a time, without a bounds test per record; a record that
    // straddles the block's end goes to byValue(), which reads it with the primitive reads.
    template <std::size_t Size, typename TRun, typename TByValue>
    void ReadRecordRuns(std::size_t count, TRun&& run, TByValue&& byValue) {
        // A long run is read in large blocks, even by a reader made for a few words per chunk.
        if (Capacity < BlockSize && count * Size > Available()) GrowBlock(count * Size);
        while (count > 0) {
            const std::size_t inBlock = std::min(count, Available() / Size);
            if (inBlock == 0) {
                byValue();
                --count;
                continue;
            }
            const char* records = Buffer.get() + Cursor;
            Cursor += inBlock * Size;
            count -= inBlock;
            run(records, inBlock);
        }
    }
    // Reads `count` 32-bit integers and hands them to `run` as runs of little-endian bytes,
    // run(values, runLength); a value that straddles the block's end comes as a run of one.
    template <typename TRun>
    void ReadInt32Runs(std::size_t count, TRun&& run) {
        ReadRecordRuns<4>(count, run, [&] {
            const std::int32_t value = ReadInt32();
            run(reinterpret_cast<const char*>(&value), std::size_t{1});
        });
    }
    // As ReadRecordRuns, with inPlace(bytes) called for each record of a run.
    template <std::size_t Size, typename TInPlace, typename TByValue>
    void ReadRecords(std::size_t count, TInPlace&& inPlace, TByValue&& byValue) {
        ReadRecordRuns<Size>(
            count,
            [&](const char* records, std::size_t runLength) {
                for (std::size_t i = 0; i < runLength; ++i) inPlace(records + i * Size);
            },
            byValue);
    }
    // A signalling NaN would trap when loaded into the FPU of the original platform: all exponent
    // bits set, the highest fraction bit clear and the fraction not zero.
    static bool IsSignallingNaN(std::uint32_t bits) {
        return (bits & 0x7FFFFFFFu) - 0x7F800001u < 0x003FFFFFu;
    }
    // The float in the four bytes at `bytes`, refused as ReadSingle refuses it.
    static float SingleAt(const char* bytes) {
        std::uint32_t bits;
        std::memcpy(&bits, bytes, 4);
        if (IsSignallingNaN(bits)) RaiseInvalidFloat();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    static std::uint16_t WordAt(const char* bytes) {
        std::uint16_t value;
        std::memcpy(&value, bytes, 2);
        return value;
    }
    // Count bytes with every zero byte left out; nothing is read for a count of 0 or less.
    std::string ReadFixedString(std::int32_t count);

    std::uint64_t Position() const { return BufferStart + Cursor; }
    // The file's length as the file system reports it now; see AskLengthEveryTime.
    std::uint64_t TotalLength() const;
    // Bytes between the position and the end, 0 when the position is past the end.
    std::uint64_t RemainingBytes() const;
    // Whether `count` bytes remain after the position, asking the file system before saying no.
    bool Remains(std::uint64_t count) const;
    // On (the window programs' reading), every TotalLength asks the file system, so a source cut
    // while it is read ends the walk after that chunk. Off, the length is asked once per block
    // read and whenever the position comes within a chunk header of the length last known: no
    // system call per chunk on any input, and a source changed while it is read is seen a block
    // later, while one that grew is still read to its new end.
    void AskLengthEveryTime(bool everyTime) { EveryTime = everyTime; }
    void MoveTo(std::uint64_t position);
    void SkipBytes(std::uint64_t count) { MoveTo(Position() + count); }

    TFileIdentity Identity() const { return platform::IdentityOfHandle(Handle); }

private:
    void ReadRaw(void* destination, std::size_t count) {
        if (Available() >= count) {
            std::memcpy(destination, Buffer.get() + Cursor, count);
            Cursor += count;
            return;
        }
        ReadSlow(destination, count);
    }
    std::size_t Available() const { return BufferLength - Cursor; }
    void ReadSlow(void* destination, std::size_t count);
    // Makes the block large enough for `bytes`, up to BlockSize, keeping the unread bytes.
    void GrowBlock(std::size_t bytes);
    // Moves unread bytes to the front and reads more; returns false at the end of the file.
    bool Refill();

    std::uint64_t AskLength() const;

    platform::TFileHandle Handle = platform::NoFile;
    bool EveryTime = true;
    mutable std::uint64_t KnownLength = 0;  // the length last asked, when not asked every time
    std::size_t LargestBlock;
    std::unique_ptr<char[]> Buffer;
    std::size_t Capacity = 0;       // of Buffer
    std::uint64_t BufferStart = 0;  // file offset of Buffer[0]
    std::size_t BufferLength = 0;
    std::size_t Cursor = 0;
};

}  // namespace vantris
