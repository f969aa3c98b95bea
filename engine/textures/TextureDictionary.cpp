/*
 * Outlines a texture dictionary from its chunk headers and decodes its textures one at a time. The
 * TTextureDictionary constructor walks the top-level chunks through a TByteSource, held in memory
 * or on disk, and keeps just the offset and size of each Texture Native. ReadNative later fetches
 * one native's bytes by that outline, and ReadTextureNative hands them to the PC or PS2 decoder.
 * With a raster the decoder also describes the pixels, which DecodeTextureNative turns into RGBA;
 * without one the pixels are left alone. Offsets in errors are counted from the start of the
 * source.
 */
#include "textures/TextureDictionary.h"

#include <cstring>
#include <optional>

#include "RunError.h"
#include "platform/FileSystem.h"
#include "textures/ByteCursor.h"
#include "textures/RasterDecoders.h"

namespace vantris::textures {

namespace {

// The header of the chunk at `offset`, which the caller has checked lies in the file.
TChunkHeader HeaderAt(const TByteSource& source, std::uint64_t offset) {
    std::uint8_t bytes[ChunkHeaderSize];
    source.ReadAt(offset, bytes, sizeof bytes);
    return ChunkHeaderAt(bytes);
}

// "platform 5 (Xbox)" and the like, for refusals.
std::string PlatformName(std::uint32_t platform) {
    std::string name = "platform " + std::to_string(platform);
    switch (platform) {
        case 5:
            return name + " (Xbox)";
        case 6:
            return name + " (GameCube)";
        default:
            break;
    }
    // Consoles name themselves in four characters, as "PS2\0" does.
    std::string characters;
    // The lowest byte is the first character: 0x00325350 gives 'P', 'S', '2', then stops at the
    // zero. A value whose lowest byte is zero yields no characters and is named by its number
    // alone.
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((platform >> (8 * i)) & 0xFF);
        if (c == 0) break;
        // One unprintable byte drops the characters gathered so far. Bytes above 0x7F are refused
        // whether char is signed (negative, so below 0x20) or unsigned (above 0x7E).
        if (c < 0x20 || c > 0x7E) return name + " (" + HexNumber(platform) + ")";
        characters += c;
    }
    return characters.empty() ? name : "platform \"" + characters + "\" (" + HexNumber(platform) + ")";
}

}  // namespace

// The error kind is Damaged whatever the message says, so "not a texture dictionary" and "cut
// short" carry it too.
void RaiseTextureDamage(const std::string& message) { throw TRunError(TRunErrorKind::Damaged, message); }

// Takes one chunk, header and body, and leaves the cursor at the next one. Both lengths are
// checked before the bytes are taken, so that the error can name the container and where it ends.
// The type is not judged here; that is left to the caller.
TInnerChunk NextInnerChunk(TByteCursor& cursor, const char* container) {
    TInnerChunk chunk;
    chunk.Offset = cursor.FileOffset();
    if (cursor.Remaining() < ChunkHeaderSize)
        RaiseTextureDamage(std::string("damaged: the ") + container + " ends at byte " +
                           std::to_string(chunk.Offset + cursor.Remaining()) + " with " +
                           std::to_string(cursor.Remaining()) +
                           " bytes, too few for the chunk header expected at byte " +
                           std::to_string(chunk.Offset));
    const TChunkHeader header = ChunkHeaderAt(cursor.Take(ChunkHeaderSize, "a chunk header").data());
    chunk.Type = header.Type;
    if (header.Size > cursor.Remaining())
        RaiseTextureDamage("damaged: the " + ChunkName(chunk.Type, TChunkNaming::Dictionary) + " at byte " +
                           std::to_string(chunk.Offset) + " says it ends at byte " +
                           std::to_string(chunk.Offset + ChunkHeaderSize + header.Size) +
                           ", past the end of its " + container + " at byte " +
                           std::to_string(cursor.FileOffset() + cursor.Remaining()));
    chunk.Body = cursor.Take(header.Size, "a chunk body");
    return chunk;
}

// A field with no zero in it is used whole, and an empty one gives an empty name.
std::string NameFromField(std::span<const std::uint8_t> field) {
    std::string name;
    for (std::uint8_t c : field) {
        if (c == 0) break;
        name += static_cast<char>(c);
    }
    return name;
}

void TMemoryBytes::ReadAt(std::uint64_t offset, void* destination, std::size_t count) const {
    // Compared by subtraction because offset + count could wrap. With 10 bytes, offset 8 and count
    // 3, 3 exceeds the 2 left and is refused; offset 10 with count 0 passes.
    if (offset > Bytes.size() || count > Bytes.size() - offset) RaiseReadBeyondEnd();
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (count) std::memcpy(destination, Bytes.data() + offset, count);
}

TFileBytes::TFileBytes(const std::string& path) {
    platform::TFileStatus status;
    Handle = platform::OpenForReading(path, status);
    // The length is taken once, at opening; a file that shrinks afterwards is noticed in ReadAt.
    FileLength = status.Length;
}

TFileBytes::~TFileBytes() { platform::CloseQuietly(Handle); }

void TFileBytes::ReadAt(std::uint64_t offset, void* destination, std::size_t count) const {
    auto* bytes = static_cast<std::uint8_t*>(destination);
    // One platform read may return fewer bytes than asked, so the loop goes on from where it
    // stopped until count is met.
    while (count > 0) {
        const std::size_t read = platform::ReadAt(Handle, bytes, count, offset);
        if (read == 0) RaiseReadBeyondEnd();  // the file shrank while it was read
        bytes += read;
        count -= read;
        offset += read;
    }
}

TTextureDictionary::TTextureDictionary(const TByteSource& source) : Source(source) {
    const std::uint64_t length = source.Length();
    if (length < ChunkHeaderSize)
        RaiseTextureDamage("not a texture dictionary: the file holds only " + std::to_string(length) +
                           " bytes, fewer than one chunk header");
    const TChunkHeader header = HeaderAt(source, 0);
    if (header.Type != ChunkTextureDictionary)
        RaiseTextureDamage("not a texture dictionary: the first chunk at byte 0 has type " +
                           HexNumber(header.Type) + ", not 0x16");
    const std::uint64_t end = ChunkHeaderSize + header.Size;
    // Bytes after the dictionary's end are accepted and not looked at.
    if (end > length)
        RaiseTextureDamage("cut short: the Texture Dictionary at byte 0 says it ends at byte " +
                           std::to_string(end) + ", but the file ends at byte " + std::to_string(length));
    // The children are walked header by header; only the Struct's few bytes are read whole.
    std::uint64_t at = ChunkHeaderSize;
    // Also tells whether the count has been read: the first Struct gives it, and later ones are
    // stepped over like other chunk types.
    std::optional<std::uint64_t> countAt;
    std::uint32_t counted = 0;
    // Each child advances by at least its header, even with an empty body, so the walk ends. No
    // child may pass `end`, which keeps the subtraction below from wrapping.
    while (at < end) {
        if (end - at < ChunkHeaderSize)
            RaiseTextureDamage("damaged: the Texture Dictionary ends at byte " + std::to_string(end) +
                               " with " + std::to_string(end - at) +
                               " bytes, too few for the chunk header expected at byte " + std::to_string(at));
        const TChunkHeader child = HeaderAt(source, at);
        const std::uint64_t childEnd = at + ChunkHeaderSize + child.Size;
        if (childEnd > end)
            RaiseTextureDamage("damaged: the " + ChunkName(child.Type, TChunkNaming::Dictionary) +
                               " at byte " + std::to_string(at) + " says it ends at byte " +
                               std::to_string(childEnd) +
                               ", past the end of its Texture Dictionary at byte " + std::to_string(end));
        if (child.Type == ChunkStruct && !countAt) {
            if (child.Size < 2)
                RaiseTextureDamage("damaged: the Texture Dictionary's Struct at byte " + std::to_string(at) +
                                   " holds " + std::to_string(child.Size) +
                                   " bytes, too few for a texture count");
            std::uint16_t count = 0;
            source.ReadAt(at + ChunkHeaderSize, &count, 2);
            counted = count;
            countAt = at;
        } else if (child.Type == ChunkTextureNative) {
            // Each entry stands for at least a header's bytes of the file, so the list is bounded.
            Natives.push_back({at, child.Size});
        }
        at = childEnd;
    }
    if (!countAt)
        RaiseTextureDamage("damaged: the Texture Dictionary at byte 0 has no Struct with its texture count");
    // Compared after the walk, since natives are gathered wherever they stand. A count of zero
    // with no natives is a valid, empty dictionary.
    if (counted != Natives.size())
        RaiseTextureDamage("damaged: the Texture Dictionary's Struct at byte " + std::to_string(*countAt) +
                           " counts " + std::to_string(counted) + " textures, but " +
                           std::to_string(Natives.size()) + " Texture Natives follow");
}

// The index must be below the number of natives; it is not checked. Nothing is cached, so each
// call reads the source again.
std::vector<std::uint8_t> TTextureDictionary::ReadNative(std::size_t index) const {
    // The size was checked against the file's length when the outline was read.
    std::vector<std::uint8_t> body(Natives[index].Size);
    Source.ReadAt(Natives[index].Offset + ChunkHeaderSize, body.data(), body.size());
    return body;
}

std::string TTextureDictionary::NameOf(std::size_t index) const { return HeaderOf(index).Name; }

// Reads the whole native even for a name. The platform is first examined here, not in the
// constructor, so an unsupported texture raises when it is asked for and leaves the others usable.
TTextureImage TTextureDictionary::HeaderOf(std::size_t index) const {
    const std::vector<std::uint8_t> body = ReadNative(index);
    return ReadTextureNative(body, Natives[index].Offset + ChunkHeaderSize, nullptr);
}

std::unique_ptr<TOpenTexture> TTextureDictionary::Open(std::size_t index) const {
    auto texture = std::make_unique<TOpenTexture>();
    // Body is filled first and kept beside the raster, whose pixels are taken from these bytes.
    texture->Body = ReadNative(index);
    texture->Header =
        ReadTextureNative(texture->Body, Natives[index].Offset + ChunkHeaderSize, &texture->Raster);
    return texture;
}

TTextureImage TTextureDictionary::Decode(std::size_t index) const {
    const std::vector<std::uint8_t> body = ReadNative(index);
    return DecodeTextureNative(body, Natives[index].Offset + ChunkHeaderSize);
}

TTextureImage DecodeTextureNative(std::span<const std::uint8_t> body, std::uint64_t baseOffset) {
    TTextureRaster raster;
    TTextureImage image = ReadTextureNative(body, baseOffset, &raster);
    // Widened before multiplying: 65535 by 65535 pixels need 17,179,344,900 bytes, more than 32
    // bits hold.
    image.Rgba.resize(std::size_t{image.Width} * image.Height * 4);
    raster.Rows(0, image.Height, image.Rgba.data());
    return image;
}

// `baseOffset` is where the body starts in the file, just past the native's own header, so it must
// be at least ChunkHeaderSize.
TTextureImage ReadTextureNative(std::span<const std::uint8_t> body, std::uint64_t baseOffset,
                                TTextureRaster* raster) {
    const std::uint64_t nativeOffset = baseOffset - ChunkHeaderSize;
    TByteCursor cursor(body, baseOffset);
    const TInnerChunk first = NextInnerChunk(cursor, "Texture Native");
    if (first.Type != ChunkStruct)
        RaiseTextureDamage("damaged: the Texture Native at byte " + std::to_string(nativeOffset) +
                           " begins with a " + ChunkName(first.Type, TChunkNaming::Dictionary) + " at byte " +
                           std::to_string(first.Offset) + ", not its Struct");
    // A second cursor reads inside the Struct, while `cursor` already stands after it, where a PS2
    // native's name String is expected.
    TByteCursor head(first.Body, first.BodyOffset());
    const std::uint32_t platform = head.U32("the Texture Native's platform");
    TTextureImage image;
    if (platform == PlatformD3D8 || platform == PlatformD3D9) {
        DecodePcRaster(first, image, raster);
    } else if (platform == PlatformPS2) {
        // Filter and addressing follow the platform, as on PC; a Struct without them gives none.
        if (head.Remaining() >= 4) image.SamplingFlags = head.U32("the texture's filter mode");
        DecodePs2Raster(cursor, nativeOffset, image, raster);
    } else {
        RaiseUnsupported("unsupported: the Texture Native at byte " + std::to_string(nativeOffset) +
                         " is for " + PlatformName(platform) +
                         "; only PC (Direct3D 8 and 9) and PS2 dictionaries are read");
    }
    return image;
}

}  // namespace vantris::textures
