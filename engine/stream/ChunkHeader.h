#pragma once
// The header at the start of every chunk of a RenderWare binary stream, and its one reader: from a
// reader of words, or from bytes already in memory.
#include <cstdint>
#include <cstring>

namespace vantris {

// Type, Size (of the payload that follows) and the version stamp, 4 bytes each.
inline constexpr std::uint64_t ChunkHeaderSize = 12;

struct TChunkHeader {
    std::uint32_t Type = 0;
    std::uint32_t Size = 0;
    std::uint32_t Version = 0;  // a stamp; see VersionStamp.h
};

// The header at the reader's position, from any reader with ReadUInt32.
template <typename TReader>
TChunkHeader ReadChunkHeader(TReader& reader) {
    TChunkHeader header;
    header.Type = reader.ReadUInt32();
    header.Size = reader.ReadUInt32();
    header.Version = reader.ReadUInt32();
    return header;
}

// The header in the ChunkHeaderSize bytes at `bytes`, little-endian as the reader's words.
inline TChunkHeader ChunkHeaderAt(const std::uint8_t* bytes) {
    TChunkHeader header;
    std::memcpy(&header.Type, bytes, 4);
    std::memcpy(&header.Size, bytes + 4, 4);
    std::memcpy(&header.Version, bytes + 8, 4);
    return header;
}

}  // namespace vantris
