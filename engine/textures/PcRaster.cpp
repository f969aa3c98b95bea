// Direct3D 8 and 9 rasters: plain pixel formats, 8- and 4-bit palettes, DXT1, DXT3 and DXT5.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "RunError.h"
#include "textures/DxtBlocks.h"
#include "textures/RasterDecoders.h"

namespace vantris::textures {

namespace {

// Both palette bits sit in the raster format word and are tested before its pixel format field, so
// a palette raster never reaches the plain formats. If both are set, the 8-bit palette wins.
constexpr std::uint32_t RasterPalette8 = 0x2000;
constexpr std::uint32_t RasterPalette4 = 0x4000;

// The values of bits 8 to 11 of the raster format word. DecodePcRaster refuses a value outside
// this list, and PlainPixel relies on that because its switch has no default.
enum class TPixelFormat : std::uint32_t {
    C1555 = 0x1,
    C565 = 0x2,
    C4444 = 0x3,
    LUM8 = 0x4,
    C8888 = 0x5,
    C888 = 0x6,
    C555 = 0xA,
};

// Direct3D formats with an unused X field where alpha would be. They serve only to set the two
// opaque flags, so that those bits are not taken for transparency.
constexpr std::uint32_t D3DX8R8G8B8 = 0x16;
constexpr std::uint32_t D3DX1R5G5B5 = 0x18;
// The four characters as a little-endian word: 0x44 is the D that comes first in the file, 0x31
// the digit that comes last.
constexpr std::uint32_t FourCCDxt1 = 0x31545844;
constexpr std::uint32_t FourCCDxt3 = 0x33545844;
constexpr std::uint32_t FourCCDxt5 = 0x35545844;

// The argument must fit its field, as the masks in PlainPixel ensure. Repeating the top bits
// reaches both ends of the range: 0 stays 0, and 31 gives 248 | 7 = 255.
std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t Expand6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }
// Multiplying by 17 writes the four bits into both halves of the byte: 0xA becomes 0xAA.
std::uint8_t Expand4(unsigned v) { return static_cast<std::uint8_t>(v * 17); }

void Put(std::uint8_t* rgba, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    rgba[0] = r;
    rgba[1] = g;
    rgba[2] = b;
    rgba[3] = a;
}

std::string At(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

// A level's declared byte count, with the place of that count in the file kept for the error
// message, since the cursor has moved on by then.
struct TLevel {
    std::uint64_t SizeAt = 0;
    std::uint32_t Size = 0;
};

// Kept apart from LevelPixels because a 4-bit palette raster must know the size before it can tell
// how many bytes it needs.
TLevel LevelSize(TByteCursor& cursor) {
    TLevel level;
    level.SizeAt = cursor.FileOffset();
    level.Size = cursor.U32("the size of the texture's first level");
    return level;
}

// The level's pixels; `needed` bytes at least, as the format and size demand.
std::span<const std::uint8_t> LevelPixels(TByteCursor& cursor, const TLevel& level, std::uint64_t needed,
                                          std::uint64_t structOffset) {
    // A level larger than needed is accepted, and the callers cut off the surplus with first().
    // Only a shorter one is damage.
    if (level.Size < needed)
        RaiseTextureDamage("damaged: the texture Struct at byte " + std::to_string(structOffset) +
                           ": its first level" + At(level.SizeAt) + " holds " + std::to_string(level.Size) +
                           " bytes, but its size and format need " + std::to_string(needed));
    // This second check compares the declared size with what the chunk still holds, so a level
    // that claims enough bytes but is cut off fails here.
    return cursor.Take(level.Size, "the texture's first level");
}

// For formats whose byte count follows from the dimensions alone.
std::span<const std::uint8_t> LevelPixels(TByteCursor& cursor, std::uint64_t needed,
                                          std::uint64_t structOffset) {
    const TLevel level = LevelSize(cursor);
    return LevelPixels(cursor, level, needed, structOffset);
}

// One pixel of a plain level in RGBA.
void PlainPixel(const TTextureRaster& raster, const std::uint8_t* from, std::uint8_t* to) {
    // The second byte is read only when the pixel has one; for LUM8, from[1] would lie past the
    // level at its last pixel. The three- and four-byte formats ignore the word.
    const unsigned word = from[0] | (raster.BytesPerPixel > 1 ? from[1] << 8 : 0);
    switch (static_cast<TPixelFormat>(raster.PixelFormat)) {
        case TPixelFormat::C1555:
            // The || binds tighter than the ?:, so either condition gives alpha 255. For example,
            // 0xFC00 is opaque red, while 0x7C00 is red with alpha 0 unless Opaque1555 is set.
            Put(to, Expand5((word >> 10) & 0x1F), Expand5((word >> 5) & 0x1F), Expand5(word & 0x1F),
                raster.Opaque1555 || (word & 0x8000) ? 255 : 0);
            break;
        case TPixelFormat::C555:
            Put(to, Expand5((word >> 10) & 0x1F), Expand5((word >> 5) & 0x1F), Expand5(word & 0x1F), 255);
            break;
        case TPixelFormat::C565:
            Put(to, Expand5((word >> 11) & 0x1F), Expand6((word >> 5) & 0x3F), Expand5(word & 0x1F), 255);
            break;
        case TPixelFormat::C4444:
            // The alpha needs no mask, because the word has no bits above the sixteenth.
            Put(to, Expand4((word >> 8) & 0xF), Expand4((word >> 4) & 0xF), Expand4(word & 0xF),
                Expand4(word >> 12));
            break;
        case TPixelFormat::LUM8:
            Put(to, from[0], from[0], from[0], 255);
            break;
        case TPixelFormat::C8888:
            // The file stores blue first, so red and blue change places on the way to RGBA.
            Put(to, from[2], from[1], from[0], raster.Opaque8888 ? 255 : from[3]);
            break;
        case TPixelFormat::C888:
            Put(to, from[2], from[1], from[0], 255);
            break;
    }
}

}  // namespace

namespace {

const char* PixelFormatName(TPixelFormat format, std::uint32_t bytesPerPixel) {
    switch (format) {
        case TPixelFormat::C1555:
            return "1555";
        case TPixelFormat::C565:
            return "565";
        case TPixelFormat::C4444:
            return "4444";
        case TPixelFormat::C555:
            return "555";
        case TPixelFormat::LUM8:
            return "LUM8";
        case TPixelFormat::C8888:
            return "8888";
        case TPixelFormat::C888:
            return bytesPerPixel == 3 ? "888 (24-bit)" : "888";
    }
    return "?";
}

}  // namespace

// Reads the fields strictly in file order, as each one moves the cursor. The pixels are not
// decoded here: the raster gets a view into the chunk's body, which must outlive it, and
// PcRasterRows converts plain and DXT rows later.
void DecodePcRaster(const TInnerChunk& structChunk, TTextureImage& image, TTextureRaster* raster) {
    TByteCursor cursor(structChunk.Body, structChunk.BodyOffset());
    const std::uint64_t structOffset = structChunk.Offset;
    const std::uint32_t platform = cursor.U32("the texture's platform");
    image.SamplingFlags = cursor.U32("the texture's filter mode");
    image.Name = NameFromField(cursor.Take(32, "the texture's name"));
    // Without a raster only the name and filter mode are wanted. The dimensions stay unset and
    // nothing after the name is checked.
    if (!raster) return;
    cursor.Take(32, "the texture's mask name");
    const std::uint32_t rasterFormat = cursor.U32("the texture's raster format");
    const std::uint32_t d3dFormat = cursor.U32("the texture's Direct3D format");
    const std::uint64_t sizeAt = cursor.FileOffset();
    image.Width = cursor.U16("the texture's width");
    image.Height = cursor.U16("the texture's height");
    const std::uint32_t depth = cursor.U8("the texture's depth");
    cursor.U8("the texture's level count");
    cursor.U8("the texture's raster type");
    const std::uint32_t compression = cursor.U8("the texture's compression");
    if (image.Width == 0 || image.Height == 0)
        RaiseTextureDamage("damaged: the texture \"" + image.Name + "\" at byte " +
                           std::to_string(structOffset) + " is " + std::to_string(image.Width) + " by " +
                           std::to_string(image.Height) + " pixels" + At(sizeAt));
    // Widened before multiplying: 65535 by 65535 pixels still fit 32 bits, but their bytes at four
    // a pixel do not.
    const std::uint64_t pixelCount = std::uint64_t{image.Width} * image.Height;

    std::uint32_t dxt = 0;
    // Direct3D 9 names the compression by its four-character format, and a match counts even if
    // bit 0x8 is clear. That bit matters only to refuse a compressed texture in some other format.
    if (platform == PlatformD3D9) {
        if (d3dFormat == FourCCDxt1) dxt = 1;
        if (d3dFormat == FourCCDxt3) dxt = 3;
        if (d3dFormat == FourCCDxt5) dxt = 5;
        if (dxt == 0 && (compression & 0x8))
            RaiseUnsupported("unsupported: the texture \"" + image.Name + "\"" + At(structOffset) +
                             " is compressed as Direct3D format 0x" +
                             [&] {
                                 char hex[16];
                                 std::snprintf(hex, sizeof hex, "%08X", d3dFormat);
                                 return std::string(hex);
                             }() +
                             "; DXT1, DXT3 and DXT5 are read");
    } else if (compression != 0) {
        // On the other platform the compression byte is itself the DXT number, so 2 and 4 are
        // refused along with everything else.
        if (compression != 1 && compression != 3 && compression != 5)
            RaiseUnsupported("unsupported: the texture \"" + image.Name + "\"" + At(structOffset) +
                             " has DXT compression " + std::to_string(compression) +
                             "; DXT1, DXT3 and DXT5 are read");
        dxt = compression;
    }

    image.Format = platform == PlatformD3D9 ? "Direct3D 9, " : "Direct3D 8, ";
    raster->Width = image.Width;
    raster->Height = image.Height;
    if (dxt != 0) {
        image.Format += "DXT" + std::to_string(dxt);
        const std::uint32_t blockSize = dxt == 1 ? 8 : 16;
        // Partial blocks at the edges are stored whole, so both sides round up: 5 by 5 pixels take
        // 2 * 2 = 4 blocks, 32 bytes in DXT1 and 64 in the others.
        const std::uint64_t blocks = std::uint64_t{(image.Width + 3u) / 4} * ((image.Height + 3u) / 4);
        raster->Pixels = LevelPixels(cursor, blocks * blockSize, structOffset).first(blocks * blockSize);
        raster->Kind = dxt == 1 ? TRasterKind::Dxt1 : dxt == 3 ? TRasterKind::Dxt3 : TRasterKind::Dxt5;
        return;
    }

    if (rasterFormat & (RasterPalette8 | RasterPalette4)) {
        const bool eightBit = rasterFormat & RasterPalette8;
        const std::uint32_t entries = eightBit ? 256 : 16;
        image.Format += eightBit ? "8-bit palette" : "4-bit palette";
        // The palette stands before the level's size, so it has to be taken first: 1024 bytes for
        // 256 entries, 64 for 16.
        const auto palette = cursor.Take(entries * 4, "the texture's palette");
        // 4-bit indices come two to a byte, the first pixel in the low half, unless the level
        // holds one index per byte.
        const std::uint64_t packedSize = std::uint64_t{(image.Width + 1u) / 2} * image.Height;
        const TLevel level = LevelSize(cursor);
        // The level's size alone decides the packing. For 5 by 2 pixels with 4-bit indices, 10
        // bytes mean one index per byte and 6 mean packed rows of 3 bytes; 5 bytes also count as
        // packed, then fail in LevelPixels, which needs 6.
        const bool packed = !eightBit && level.Size < pixelCount;
        const std::uint64_t needed = packed ? packedSize : pixelCount;
        raster->Pixels = LevelPixels(cursor, level, needed, structOffset).first(needed);
        raster->Kind = packed ? TRasterKind::PcPacked4 : TRasterKind::Indices8;
        // Copied rather than viewed. A 16-entry palette fills only the first 64 bytes of the
        // raster's table.
        std::memcpy(raster->Palette, palette.data(), palette.size());
        // Only 4-bit indices a byte can be past their palette: they are all checked before any
        // pixel is decoded.
        if (!packed && !eightBit)
            for (std::uint64_t i = 0; i < pixelCount; ++i)
                if (raster->Pixels[i] >= entries)
                    RaiseTextureDamage("damaged: the texture \"" + image.Name + "\"" + At(structOffset) +
                                       " has the index " + std::to_string(raster->Pixels[i]) + " at pixel (" +
                                       std::to_string(i % image.Width) + ", " +
                                       std::to_string(i / image.Width) + "), past its " +
                                       std::to_string(entries) + "-entry palette");
        return;
    }

    // Only the low four bits above the first byte count, so 0x8200 gives 2, which is C565.
    const auto format = static_cast<TPixelFormat>((rasterFormat >> 8) & 0xF);
    std::uint32_t bytesPerPixel = 0;
    switch (format) {
        case TPixelFormat::C1555:
        case TPixelFormat::C565:
        case TPixelFormat::C4444:
        case TPixelFormat::C555:
            bytesPerPixel = 2;
            break;
        case TPixelFormat::LUM8:
            bytesPerPixel = 1;
            break;
        case TPixelFormat::C8888:
            bytesPerPixel = 4;
            break;
        case TPixelFormat::C888:
            // The same format value covers pixels of three bytes and pixels padded to four; only
            // the depth tells them apart.
            bytesPerPixel = depth == 24 ? 3 : 4;
            break;
        default:
            RaiseUnsupported("unsupported: the texture \"" + image.Name + "\"" + At(structOffset) +
                             " has the raster format 0x" +
                             [&] {
                                 char hex[16];
                                 std::snprintf(hex, sizeof hex, "%X", rasterFormat);
                                 return std::string(hex);
                             }() +
                             ", whose pixel format is none of 1555, 565, 4444, LUM8, 8888, 888 and 555");
    }
    const std::uint64_t needed = pixelCount * bytesPerPixel;
    raster->Pixels = LevelPixels(cursor, needed, structOffset).first(needed);
    raster->Kind = TRasterKind::PcPlain;
    image.Format += PixelFormatName(format, bytesPerPixel);
    raster->PixelFormat = static_cast<std::uint32_t>(format);
    raster->BytesPerPixel = bytesPerPixel;
    // These flags look at the Direct3D format only on Direct3D 9; otherwise the stored alpha is
    // used as it stands.
    raster->Opaque8888 = platform == PlatformD3D9 && d3dFormat == D3DX8R8G8B8;
    raster->Opaque1555 = platform == PlatformD3D9 && d3dFormat == D3DX1R5G5B5;
}

// Writes `count` rows from row `first` to `rgba`, which must hold count * width * 4 bytes. The
// range is not checked against the height, and a kind that is neither plain nor DXT1 or DXT3 is
// decoded as DXT5, so palette rasters must not come here.
void PcRasterRows(const TTextureRaster& raster, std::uint32_t first, std::uint32_t count,
                  std::uint8_t* rgba) {
    const std::size_t width = raster.Width;
    if (raster.Kind == TRasterKind::PcPlain) {
        // Rows follow each other without padding, the same assumption by which DecodePcRaster
        // computes the needed bytes.
        const std::uint8_t* from = raster.Pixels.data() + std::size_t{first} * width * raster.BytesPerPixel;
        for (std::size_t i = 0; i < std::size_t{count} * width; ++i, from += raster.BytesPerPixel, rgba += 4)
            PlainPixel(raster, from, rgba);
        return;
    }
    const std::uint32_t blockSize = raster.Kind == TRasterKind::Dxt1 ? 8 : 16;
    void (*decodeBlock)(const std::uint8_t*, std::uint8_t*) =
        raster.Kind == TRasterKind::Dxt1   ? DecodeDxt1Block
        : raster.Kind == TRasterKind::Dxt3 ? DecodeDxt3Block
                                           : DecodeDxt5Block;
    // Must round as DecodePcRaster does when it counts blocks, or the rows of blocks would be
    // found at the wrong offsets.
    const std::uint32_t blocksWide = (raster.Width + 3) / 4;
    std::uint8_t block[64];
    // Whole block rows, of which the rows asked for are kept; blocks at the right and bottom
    // edges reach past a size that is not a multiple of 4.
    for (std::uint32_t by = first / 4; by * 4 < first + count; ++by) {
        const std::uint8_t* source = raster.Pixels.data() + std::size_t{by} * blocksWide * blockSize;
        for (std::uint32_t bx = 0; bx < blocksWide; ++bx, source += blockSize) {
            // Each block is decoded whole, so a call that starts or ends inside a block row
            // decodes blocks that the neighbouring call decodes again. Ranges aligned to 4 rows
            // avoid this.
            decodeBlock(source, block);
            // For a width of 6, the second block contributes 6 - 4 = 2 columns; copying all 4
            // would run into the next row of the output.
            const std::uint32_t columns = std::min(4u, raster.Width - bx * 4);
            for (std::uint32_t y = 0; y < 4; ++y) {
                const std::uint32_t row = by * 4 + y;
                // For first = 6 and count = 3, block rows 1 and 2 are decoded, covering rows 4 to
                // 11, and only rows 6, 7 and 8 are kept.
                if (row < first || row >= first + count) continue;
                std::memcpy(rgba + ((row - first) * width + bx * 4) * 4, block + y * 16, columns * 4);
            }
        }
    }
}

}  // namespace vantris::textures
