// PS2 rasters: 32-bit pixels, and 8- and 4-bit indices with their palettes, as the GS holds them.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "RunError.h"
#include "stream/ChunkTypes.h"
#include "textures/RasterDecoders.h"

namespace vantris::textures {

namespace {

// When set, the pixels and the palette each begin with a GS transfer header that has to be read
// past before their data.
constexpr std::uint32_t RasterGsHeaders = 0x20000;
constexpr std::uint32_t RasterPalette8 = 0x2000;
constexpr std::uint32_t RasterPalette4 = 0x4000;
// The field is compared whole: only the value 0x100 means 16-bit palette entries, any other is
// read as 32-bit ones.
constexpr std::uint32_t RasterPaletteFormatMask = 0xF00;
constexpr std::uint32_t RasterPalette1555 = 0x100;

// GS registers written through the transfer header's A+D entries.
constexpr std::uint64_t RegisterBitBltBuf = 0x50;
constexpr std::uint64_t RegisterTrxReg = 0x52;
// GS pixel storage modes.
constexpr std::uint32_t Psmct32 = 0x00;
constexpr std::uint32_t Psmct24 = 0x01;
constexpr std::uint32_t Psmct16 = 0x02;
constexpr std::uint32_t Psmt8 = 0x13;
constexpr std::uint32_t Psmt4 = 0x14;

std::string At(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

// Alpha as the GS stores it, 0 to 128 for opaque, scaled to 0 to 255.
std::uint8_t ScaleAlpha(std::uint8_t alpha) {
    // Adding 64, half the divisor, rounds to nearest: 64 gives (16320 + 64) / 128 = 128. Values
    // over 128 have to be caught first, as 129 would come to 257 and wrap to 1 in a byte.
    return alpha >= 128 ? 255 : static_cast<std::uint8_t>((alpha * 255u + 64) / 128);
}

// What the GS transfer header before a level or a palette says of the bytes that follow.
struct TTransfer {
    std::uint32_t Width = 0;  // TRXREG, in the transfer's pixels
    std::uint32_t Height = 0;
    // PSMCT32 is itself 0, so an empty optional is what tells "not set" from a 32-bit format.
    std::optional<std::uint32_t> PixelFormat;  // BITBLTBUF's, when the header sets it
    std::uint64_t Bytes = 0;                   // of the IMAGE tag's data
};

// Reads the header (a PACKED GIF tag of A+D register writes, then the IMAGE tag) and returns
// what it says; the cursor then stands at the image data.
TTransfer ReadTransferHeader(TByteCursor& cursor, const std::string& texture) {
    // Kept before any read moves the cursor, so that both refusals below name the tag's own
    // position.
    const std::uint64_t tagAt = cursor.FileOffset();
    const std::uint64_t tag = cursor.U64("a GS transfer header");
    cursor.U64("a GS transfer header");
    // The tag's low 15 bits count its register writes, 16 bytes each. Checking them against the
    // data before the loop lets the refusal name the count.
    const std::uint64_t writes = tag & 0x7FFF;
    if (writes * 16 > cursor.Remaining())
        RaiseTextureDamage("damaged: the texture \"" + texture + "\" has a GS transfer header" + At(tagAt) +
                           " with " + std::to_string(writes) + " register writes, more than its data holds");
    TTransfer transfer;
    for (std::uint64_t i = 0; i < writes; ++i) {
        // An A+D write holds the value first and the register's number after it, in the low byte
        // of the second half.
        const std::uint64_t data = cursor.U64("a GS register write");
        const std::uint64_t address = cursor.U64("a GS register write") & 0xFF;
        if (address == RegisterTrxReg) {
            // Width is in bits 0 to 11 and height in bits 32 to 43. They measure the transfer,
            // which can differ from the texture: 128 by 128 8-bit pixels may go as 64 by 64 32-bit
            // ones.
            transfer.Width = static_cast<std::uint32_t>(data & 0xFFF);
            transfer.Height = static_cast<std::uint32_t>((data >> 32) & 0xFFF);
        } else if (address == RegisterBitBltBuf) {
            // Bits 56 to 61 are the destination's pixel format, the one the GS writes the data in.
            transfer.PixelFormat = static_cast<std::uint32_t>((data >> 56) & 0x3F);
        }
    }
    const std::uint64_t imageTag = cursor.U64("a GS image tag");
    cursor.U64("a GS image tag");
    // The IMAGE tag counts units of 16 bytes, so a count of 256 stands for 4096 bytes.
    transfer.Bytes = (imageTag & 0x7FFF) * 16;
    // Both stay 0 when no write named TRXREG. Refusing that here also keeps the division in
    // TransferBits from meeting an empty transfer.
    if (transfer.Width == 0 || transfer.Height == 0)
        RaiseTextureDamage("damaged: the texture \"" + texture + "\" has a GS transfer header" + At(tagAt) +
                           " without a transfer size (TRXREG)");
    return transfer;
}

// The transfer's bits per pixel: from BITBLTBUF when set, else from its bytes and size.
std::uint32_t TransferBits(const TTransfer& transfer) {
    // A format not listed gives 0, which equals no indexed depth, so DecodePs2Raster refuses such
    // indices instead of guessing their layout.
    if (transfer.PixelFormat) {
        switch (*transfer.PixelFormat) {
            case Psmct32:
                return 32;
            case Psmct24:
                return 24;
            case Psmct16:
                return 16;
            case Psmt8:
                return 8;
            case Psmt4:
                return 4;
            default:
                return 0;
        }
    }
    // With 16384 bytes for a 64 by 64 transfer this is 131072 / 4096 = 32 bits.
    const std::uint64_t pixels = std::uint64_t{transfer.Width} * transfer.Height;
    return pixels ? static_cast<std::uint32_t>(transfer.Bytes * 8 / pixels) : 0;
}

std::uint8_t Five(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The index of pixel (x, y): the 16 rows of its block row hold it, wherever in them it went.
std::uint8_t SwizzledIndex(const std::uint8_t* swizzled, std::uint32_t width, std::uint32_t x,
                           std::uint32_t y) {
    const std::size_t blockLocation = std::size_t{y & ~0xFu} * width + (x & ~0xFu) * 2;
    const std::uint32_t swapSelector = (((y + 2) >> 2) & 1) * 4;
    const std::uint32_t rowInBlock = (((y & ~3u) >> 1) + (y & 1)) & 7;
    const std::size_t columnLocation = std::size_t{rowInBlock} * width * 2 + ((x + swapSelector) & 7) * 4;
    const std::uint32_t byteInWord = ((y >> 1) & 1) + ((x >> 2) & 2);
    return swizzled[blockLocation + columnLocation + byteInWord];
}

}  // namespace

// The GS keeps a PSMT8 page as 8x4 blocks of 16x16 pixels and a PSMCT32 page as 8x4 blocks of
// 8x8; within a block, columns of four 8-bit rows interleave as pairs of 32-bit rows. Sending 8-bit
// indices as a 32-bit image of half the width and height leaves them in that order: each output
// pixel is looked up where the GS put it.
void UnswizzlePsmt8(const std::uint8_t* swizzled, std::uint8_t* indices, std::uint32_t width,
                    std::uint32_t height) {
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            indices[std::size_t{y} * width + x] = SwizzledIndex(swizzled, width, x, y);
}

void DecodePs2Raster(TByteCursor& cursor, std::uint64_t nativeOffset, TTextureImage& image,
                     TTextureRaster* raster) {
    const TInnerChunk nameChunk = NextInnerChunk(cursor, "Texture Native");
    if (nameChunk.Type != ChunkString)
        RaiseTextureDamage("damaged: the PS2 Texture Native at byte " + std::to_string(nativeOffset) +
                           " has a " + ChunkName(nameChunk.Type, TChunkNaming::Dictionary) +
                           At(nameChunk.Offset) + " where its name String belongs");
    image.Name = NameFromField(nameChunk.Body);
    if (!raster) return;
    const TInnerChunk maskChunk = NextInnerChunk(cursor, "Texture Native");
    const TInnerChunk rasterChunk = NextInnerChunk(cursor, "Texture Native");
    if (maskChunk.Type != ChunkString || rasterChunk.Type != ChunkStruct)
        RaiseTextureDamage("damaged: the PS2 Texture Native at byte " + std::to_string(nativeOffset) +
                           " lacks its mask name String and raster Struct" + At(maskChunk.Offset));
    TByteCursor rasterCursor(rasterChunk.Body, rasterChunk.BodyOffset());
    const TInnerChunk headerChunk = NextInnerChunk(rasterCursor, "raster Struct");
    const TInnerChunk dataChunk = NextInnerChunk(rasterCursor, "raster Struct");
    if (headerChunk.Type != ChunkStruct || dataChunk.Type != ChunkStruct)
        RaiseTextureDamage("damaged: the PS2 raster Struct" + At(rasterChunk.Offset) +
                           " does not hold a header Struct and a data Struct");

    TByteCursor header(headerChunk.Body, headerChunk.BodyOffset());
    const std::uint64_t sizeAt = header.FileOffset();
    const std::uint32_t width = header.U32("the PS2 raster's width");
    const std::uint32_t height = header.U32("the PS2 raster's height");
    const std::uint32_t depth = header.U32("the PS2 raster's depth");
    const std::uint32_t rasterFormat = header.U32("the PS2 raster's format");
    header.U64("the PS2 raster's TEX0 register");
    header.U64("the PS2 raster's TEX1 register");
    header.U64("the PS2 raster's MIPTBP1 register");
    header.U64("the PS2 raster's MIPTBP2 register");
    const std::uint32_t pixelBytes = header.U32("the PS2 raster's pixel data size");
    const std::uint32_t paletteBytes = header.U32("the PS2 raster's palette data size");
    const std::string& name = image.Name;
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        RaiseTextureDamage("damaged: the PS2 texture \"" + name + "\"" + At(sizeAt) + " is " +
                           std::to_string(width) + " by " + std::to_string(height) + " pixels");
    if (std::uint64_t{pixelBytes} + paletteBytes > dataChunk.Body.size())
        RaiseTextureDamage("damaged: the PS2 texture \"" + name + "\"" + At(sizeAt) + " has " +
                           std::to_string(pixelBytes) + " bytes of pixels and " +
                           std::to_string(paletteBytes) + " of palette, but its data Struct" +
                           At(dataChunk.Offset) + " holds " + std::to_string(dataChunk.Body.size()));
    image.Width = width;
    image.Height = height;
    const std::uint64_t pixelCount = std::uint64_t{width} * height;
    const bool gsHeaders = rasterFormat & RasterGsHeaders;
    const bool indexed = depth == 8 || depth == 4;

    TByteCursor pixels(dataChunk.Body.first(pixelBytes), dataChunk.BodyOffset());
    std::uint32_t transferBits = depth;
    std::uint64_t transferWidth = width;
    if (gsHeaders) {
        const TTransfer transfer = ReadTransferHeader(pixels, name);
        transferBits = TransferBits(transfer);
        transferWidth = transfer.Width;
    }
    // The depth is known before the level is taken, so that a level of no bytes is refused.
    if (depth != 32 && depth != 16 && !indexed)
        RaiseUnsupported("unsupported: the PS2 texture \"" + name + "\"" + At(sizeAt) + " has a depth of " +
                         std::to_string(depth) + " bits; 32, 16, 8 and 4 are read");
    const std::uint64_t levelBytes = pixelCount * depth / 8 + (depth == 4 ? pixelCount % 2 : 0);
    raster->Pixels = pixels.Take(levelBytes, "the PS2 texture's first level");
    raster->Width = width;
    raster->Height = height;
    image.Format = "PS2, " + std::to_string(depth) + (indexed ? "-bit palette" : "-bit");

    if (depth == 32 || depth == 16) {
        raster->Kind = depth == 32 ? TRasterKind::Ps2Colour32 : TRasterKind::Ps2Colour16;
        return;
    }
    if (!(rasterFormat & (RasterPalette8 | RasterPalette4)))
        RaiseTextureDamage("damaged: the PS2 texture \"" + name + "\"" + At(sizeAt) + " has " +
                           std::to_string(depth) + "-bit pixels but no palette in its raster format");

    // Indices in the texture's own order.
    if (depth == 8 && transferBits == 32) {
        if (width % 16 != 0 || height % 16 != 0 || transferWidth * 2 != width)
            RaiseUnsupported("unsupported: the PS2 texture \"" + name + "\"" + At(sizeAt) + " is " +
                             std::to_string(width) + " by " + std::to_string(height) +
                             " 8-bit pixels sent as a 32-bit image " + std::to_string(transferWidth) +
                             " wide; only whole 16 by 16 blocks sent at half the width are read");
        raster->Kind = TRasterKind::Ps2Swizzled8;
    } else if (transferBits == depth) {
        raster->Kind = depth == 8 ? TRasterKind::Indices8 : TRasterKind::Ps2Packed4;
    } else {
        RaiseUnsupported("unsupported: the PS2 texture \"" + name + "\"" + At(sizeAt) + " has " +
                         std::to_string(depth) + "-bit pixels sent to the GS as " +
                         std::to_string(transferBits) + "-bit ones; that layout is not read");
    }

    // The palette follows the pixels, with a transfer header of its own.
    TByteCursor paletteCursor(dataChunk.Body.subspan(pixelBytes, paletteBytes),
                              dataChunk.BodyOffset() + pixelBytes);
    if (gsHeaders) ReadTransferHeader(paletteCursor, name);
    const std::uint32_t entries = depth == 8 ? 256 : 16;
    const bool sixteenBit = (rasterFormat & RasterPaletteFormatMask) == RasterPalette1555;
    const auto palette = paletteCursor.Take(entries * (sixteenBit ? 2u : 4u), "the PS2 texture's palette");
    for (std::uint32_t i = 0; i < entries; ++i) {
        // CSM1 keeps 8-bit palettes with entries 8-15 and 16-23 of every 32 swapped.
        const std::uint32_t stored = depth == 8 ? (i & ~0x18u) | ((i & 0x08) << 1) | ((i & 0x10) >> 1) : i;
        std::uint8_t* colour = raster->Palette[i];
        if (sixteenBit) {
            const unsigned word = palette[stored * 2] | palette[stored * 2 + 1] << 8;
            colour[0] = Five(word & 0x1F);
            colour[1] = Five((word >> 5) & 0x1F);
            colour[2] = Five((word >> 10) & 0x1F);
            colour[3] = word & 0x8000 ? 255 : 0;
        } else {
            std::memcpy(colour, &palette[stored * 4], 4);
            colour[3] = ScaleAlpha(colour[3]);
        }
    }
}

void Ps2RasterRows(const TTextureRaster& raster, std::uint32_t first, std::uint32_t count,
                   std::uint8_t* rgba) {
    const std::uint8_t* level = raster.Pixels.data();
    const std::size_t begin = std::size_t{first} * raster.Width,
                      end = begin + std::size_t{count} * raster.Width;
    for (std::size_t i = begin; i < end; ++i, rgba += 4) {
        if (raster.Kind == TRasterKind::Ps2Colour32) {
            std::memcpy(rgba, &level[i * 4], 4);
            rgba[3] = ScaleAlpha(rgba[3]);
        } else {
            const unsigned word = level[i * 2] | level[i * 2 + 1] << 8;
            rgba[0] = Five(word & 0x1F);
            rgba[1] = Five((word >> 5) & 0x1F);
            rgba[2] = Five((word >> 10) & 0x1F);
            rgba[3] = word & 0x8000 ? 255 : 0;
        }
    }
}

std::uint8_t Ps2SwizzledIndex(const TTextureRaster& raster, std::uint32_t x, std::uint32_t y) {
    return SwizzledIndex(raster.Pixels.data(), raster.Width, x, y);
}

}  // namespace vantris::textures
