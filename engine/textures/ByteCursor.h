#pragma once
// Little-endian reads from bytes already in memory, each checked against what remains; a read
// past the end raises the run's error naming what was read and at which byte of the file.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "stream/ChunkHeader.h"

namespace vantris::textures {

[[noreturn]] void RaiseTextureDamage(const std::string& message);

class TByteCursor {
public:
    // `fileOffset` is where bytes[0] stands in the file, for messages.
    TByteCursor(std::span<const std::uint8_t> bytes, std::uint64_t fileOffset)
        : Bytes(bytes), Base(fileOffset) {}

    std::uint64_t FileOffset() const { return Base + Position; }
    std::size_t Remaining() const { return Bytes.size() - Position; }
    bool AtEnd() const { return Position == Bytes.size(); }

    std::uint8_t U8(const char* what) { return Take(1, what)[0]; }
    std::uint16_t U16(const char* what) { return Little<std::uint16_t>(what); }
    std::uint32_t U32(const char* what) { return Little<std::uint32_t>(what); }
    std::uint64_t U64(const char* what) { return Little<std::uint64_t>(what); }
    // `count` bytes, checked in 64 bits before anything is taken.
    std::span<const std::uint8_t> Take(std::uint64_t count, const char* what) {
        if (count > Remaining())
            RaiseTextureDamage(std::string("damaged: ") + what + " at byte " + std::to_string(FileOffset()) +
                               " needs " + std::to_string(count) + " bytes, but only " +
                               std::to_string(Remaining()) + " remain in its chunk");
        const auto taken = Bytes.subspan(Position, static_cast<std::size_t>(count));
        Position += static_cast<std::size_t>(count);
        return taken;
    }
    void Skip(std::uint64_t count, const char* what) { Take(count, what); }

private:
    template <typename T>
    T Little(const char* what) {
        T value;
        std::memcpy(&value, Take(sizeof(T), what).data(), sizeof(T));
        return value;
    }

    std::span<const std::uint8_t> Bytes;
    std::uint64_t Base;
    std::size_t Position = 0;
};

// A chunk found inside another: its type and body, with the body's place in the file.
struct TInnerChunk {
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;  // of the header
    std::span<const std::uint8_t> Body;
    std::uint64_t BodyOffset() const { return Offset + ChunkHeaderSize; }
};

// The next chunk at the cursor, its size checked against what remains.
TInnerChunk NextInnerChunk(TByteCursor& cursor, const char* container);

}  // namespace vantris::textures
