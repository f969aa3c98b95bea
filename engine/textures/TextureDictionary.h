#pragma once
// A RenderWare texture dictionary (chunk 0x16): its Texture Natives (0x15) found by walking the
// chunk tree, each decoded on demand into RGBA. Every size and count the file claims is checked
// against the bytes that hold it before anything is allocated, so a damaged or hostile file ends
// in the run's error (what, and at which byte), never in a large allocation or a crash.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "stream/ChunkTypes.h"
#include "textures/TextureImage.h"
#include "textures/TextureRaster.h"

namespace vantris::textures {

// Where a dictionary's bytes come from: a file, or memory for the tests and the fuzzer.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::uint64_t Length() const = 0;
    // Reads exactly `count` bytes at `offset`, which the caller has checked against Length();
    // raises the run's error when the file yields fewer.
    virtual void ReadAt(std::uint64_t offset, void* destination, std::size_t count) const = 0;
};

class TMemoryBytes final : public TByteSource {
public:
    explicit TMemoryBytes(std::span<const std::uint8_t> bytes) : Bytes(bytes) {}
    std::uint64_t Length() const override { return Bytes.size(); }
    void ReadAt(std::uint64_t offset, void* destination, std::size_t count) const override;

private:
    std::span<const std::uint8_t> Bytes;
};

// A file opened for reading only; closed with the object.
class TFileBytes final : public TByteSource {
public:
    explicit TFileBytes(const std::string& path);
    ~TFileBytes() override;
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;
    std::uint64_t Length() const override { return FileLength; }
    void ReadAt(std::uint64_t offset, void* destination, std::size_t count) const override;

private:
    std::intptr_t Handle;
    std::uint64_t FileLength = 0;
};

// One texture ready to decode: its Texture Native's bytes, read and checked whole, its name, flags
// and size, and its level, which gives its pixels a band of rows at a time.
struct TOpenTexture {
    TTextureImage Header;  // without pixels
    std::vector<std::uint8_t> Body;
    TTextureRaster Raster;  // over Body
};

struct TNativeEntry {
    std::uint64_t Offset = 0;  // of the Texture Native's header
    std::uint32_t Size = 0;    // of its body
};

class TTextureDictionary {
public:
    // Reads the dictionary's outline; raises the run's error for a file that is not a texture
    // dictionary or whose chunks do not fit in one another.
    explicit TTextureDictionary(const TByteSource& source);

    std::size_t Count() const { return Natives.size(); }
    const TNativeEntry& Entry(std::size_t index) const { return Natives[index]; }
    // The texture's name alone, without decoding its pixels.
    std::string NameOf(std::size_t index) const;
    // Its name and sampling flags, without the pixels.
    TTextureImage HeaderOf(std::size_t index) const;
    // Reads texture `index` and checks every size and format it claims against the bytes that
    // must back it; raises the run's error for a damaged one. Nothing as large as its image is
    // allocated.
    std::unique_ptr<TOpenTexture> Open(std::size_t index) const;
    // The full-size level of texture `index` as RGBA, whole (four bytes a pixel).
    TTextureImage Decode(std::size_t index) const;

private:
    std::vector<std::uint8_t> ReadNative(std::size_t index) const;

    const TByteSource& Source;
    std::vector<TNativeEntry> Natives;
};

// Reads one Texture Native's body (the bytes after its header), which begins at byte `baseOffset`
// of the file, for messages: its name, flags and size, and with a `raster` its checked level there.
TTextureImage ReadTextureNative(std::span<const std::uint8_t> body, std::uint64_t baseOffset,
                                TTextureRaster* raster);
// Decodes one Texture Native's body whole, as RGBA.
TTextureImage DecodeTextureNative(std::span<const std::uint8_t> body, std::uint64_t baseOffset);

}  // namespace vantris::textures
