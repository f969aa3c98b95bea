#pragma once
// Builds RenderWare binary streams byte by byte: chunks nest, and a chunk's Size is filled in when
// its body is done, so a fixture reads like the file's outline. Used by the level generator and by
// the tests.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantris::levelgen {

// Version stamp of the game's files (RenderWare 3.4-era library id).
inline constexpr std::uint32_t DefaultVersion = 0x0310;

class TStreamBuilder {
public:
    using TBody = std::function<void(TStreamBuilder&)>;

    // The version stamp of every chunk written without one of its own.
    std::uint32_t Stamp = DefaultVersion;

    // A chunk whose payload `body` appends; its Size is the length of that payload.
    TStreamBuilder& Chunk(std::uint32_t type, const TBody& body = {},
                          std::optional<std::uint32_t> version = std::nullopt) {
        const std::size_t headerAt = Bytes.size();
        Header(type, 0, version);
        if (body) body(*this);
        const auto size = static_cast<std::uint32_t>(Bytes.size() - headerAt - 12);
        std::memcpy(Bytes.data() + headerAt + 4, &size, 4);
        return *this;
    }

    // A header with a Size of the caller's choosing, for damaged or crafted streams.
    TStreamBuilder& Header(std::uint32_t type, std::uint32_t size,
                           std::optional<std::uint32_t> version = std::nullopt) {
        return UInt32(type).UInt32(size).UInt32(version.value_or(Stamp));
    }

    TStreamBuilder& Int32(std::int32_t value) { return Append(&value, 4); }
    TStreamBuilder& UInt32(std::uint32_t value) { return Append(&value, 4); }
    TStreamBuilder& Float(float value) { return Append(&value, 4); }
    TStreamBuilder& FloatBits(std::uint32_t bits) { return Append(&bits, 4); }
    TStreamBuilder& Word(std::uint16_t value) { return Append(&value, 2); }
    TStreamBuilder& Byte(std::uint8_t value) { return Append(&value, 1); }
    TStreamBuilder& Text(std::string_view text) { return Append(text.data(), text.size()); }
    TStreamBuilder& Zeros(std::size_t count) {
        Bytes.insert(Bytes.end(), count, 0);
        return *this;
    }

    // For writers that flush a finished part of the stream and reuse the builder.
    void Clear() { Bytes.clear(); }
    void Reserve(std::size_t count) { Bytes.reserve(count); }

    const std::vector<std::uint8_t>& Data() const { return Bytes; }
    std::string Str() const { return std::string(Bytes.begin(), Bytes.end()); }
    std::size_t Size() const { return Bytes.size(); }

private:
    // The file format is little-endian, as is every machine this builds on.
    TStreamBuilder& Append(const void* data, std::size_t count) {
        const std::size_t at = Bytes.size();
        Bytes.resize(at + count);
        if (count != 0) std::memcpy(Bytes.data() + at, data, count);
        return *this;
    }

    std::vector<std::uint8_t> Bytes;
};

}  // namespace vantris::levelgen
