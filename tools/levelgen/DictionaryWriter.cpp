/*
 * Turns known images into RenderWare texture dictionaries, for Direct3D 8 and 9 and, through a
 * separate entry point, for PS2. Images come from a seeded generator that cuts every channel to
 * what the raster kind can hold. The encoder relies on that: it packs pixels without loss and
 * throws when a value would not survive the round trip. Nothing of a texture reaches the stream
 * until its pixels are encoded, because the palette is a by-product of encoding yet is written
 * ahead of the pixels. DXT textures skip the encoder, and their stored blocks are copied through
 * after a size check.
 */
#include "DictionaryWriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <stdexcept>

namespace vantris::levelgen {

namespace {

constexpr std::uint32_t ChunkStructType = 0x1;
constexpr std::uint32_t ChunkExtensionType = 0x3;
constexpr std::uint32_t ChunkNativeType = 0x15;
constexpr std::uint32_t ChunkDictionaryType = 0x16;

// `value` must fit in `bits`, and `bits` must not be 0, or the loop would never advance. For 5
// bits, 22 (10110) becomes 176 and its top three bits, 5, fill the gap, giving 181; full scale 31
// gives 255 and 0 stays 0.
std::uint8_t Widen(unsigned value, unsigned bits) {
    // The top bits repeated below, as the decoders widen them; the inverse is a plain shift.
    unsigned wide = value << (8 - bits);
    for (unsigned shift = bits; shift < 8; shift += bits) wide |= value << (8 - bits) >> shift;
    return static_cast<std::uint8_t>(wide);
}

// The inverse of Widen, with the loss check that makes the encoder strict: the narrowed value is
// widened again and must come back unchanged. At 5 bits, 181 gives 22 and is accepted; 180 also
// gives 22, widens to 181 and throws.
unsigned Narrow(std::uint8_t value, unsigned bits) {
    const unsigned narrow = value >> (8 - bits);
    if (Widen(narrow, bits) != value)
        throw std::invalid_argument("the value " + std::to_string(value) + " is not kept by " +
                                    std::to_string(bits) + " bits");
    return narrow;
}

struct TFormatCodes {
    std::uint32_t Raster = 0;  // the raster format's pixel-format bits and palette flags
    std::uint32_t D3D = 0;     // Direct3D 9's format
    // Bits a pixel as the header states them. The DXT kinds all carry 16 here, whatever their real
    // density.
    std::uint32_t Depth = 0;
    std::uint32_t Dxt = 0;  // 1, 3, 5
};

// The raster code alone does not identify a kind: C888 and C888_24 share 0x0600, Dxt1 shares
// 0x0200 with C565, and Dxt3 and Dxt5 share 0x0300 with C4444. The other fields tell them apart,
// so a row must be changed as a whole.
TFormatCodes CodesOf(TRasterKind kind) {
    switch (kind) {
        case TRasterKind::C1555:
            return {0x0100, 0x19, 16, 0};
        case TRasterKind::C565:
            return {0x0200, 0x17, 16, 0};
        case TRasterKind::C4444:
            return {0x0300, 0x1A, 16, 0};
        case TRasterKind::LUM8:
            return {0x0400, 0x32, 8, 0};
        case TRasterKind::C8888:
            return {0x0500, 0x15, 32, 0};
        case TRasterKind::C888:
            return {0x0600, 0x16, 32, 0};
        case TRasterKind::C888_24:
            return {0x0600, 0x14, 24, 0};
        case TRasterKind::C555:
            return {0x0A00, 0x18, 16, 0};
        case TRasterKind::Palette8:
            return {0x2500, 0x29, 8, 0};
        case TRasterKind::Palette4:
            return {0x4500, 0x29, 4, 0};
        case TRasterKind::Dxt1:
            return {0x0200, 0x31545844, 16, 1};
        case TRasterKind::Dxt3:
            return {0x0300, 0x33545844, 16, 3};
        case TRasterKind::Dxt5:
            return {0x0300, 0x35545844, 16, 5};
    }
    // Reached only by a value outside the enumerators. With no default case, compilers that warn
    // about unhandled enumerators can point here when a kind is added.
    return {};
}

// Low byte first whatever the host's byte order: 0xFC00 is stored as 00 FC.
void AppendWord(std::vector<std::uint8_t>& out, unsigned word) {
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

// The first level's bytes of a lossless kind; `palette` receives the palette of a paletted one.
std::vector<std::uint8_t> EncodeLevel(const TGeneratedTexture& t, std::vector<std::uint8_t>& palette) {
    const std::size_t count = std::size_t{t.Width} * t.Height;
    // Keeps every `Rgba` index below in bounds. The count is taken in size_t, so large sides do
    // not wrap at 32 bits.
    if (t.Rgba.size() != count * 4) throw std::invalid_argument("the image's bytes do not match its size");
    std::vector<std::uint8_t> out;
    if (t.Kind == TRasterKind::Palette8 || t.Kind == TRasterKind::Palette4) {
        const std::size_t entries = t.Kind == TRasterKind::Palette8 ? 256 : 16;
        // Maps a colour to its palette slot; slots are given out in order of first appearance. All
        // four bytes form the key, so colours that differ only in alpha take separate entries.
        std::map<std::uint32_t, std::uint8_t> index;
        std::vector<std::uint8_t> indices(count);
        palette.assign(entries * 4, 0);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t colour;
            // The host's byte order changes the key's value but not which colours compare equal,
            // so the slots come out the same everywhere.
            std::copy_n(&t.Rgba[i * 4], 4, reinterpret_cast<std::uint8_t*>(&colour));
            auto found = index.find(colour);
            if (found == index.end()) {
                // Tested before a slot is taken, so the slot is at most 255 and fits its byte. A
                // repeated colour never gets here, and a full palette still accepts colours it
                // already holds.
                if (index.size() == entries)
                    throw std::invalid_argument("more colours than the palette holds");
                const auto slot = static_cast<std::uint8_t>(index.size());
                std::copy_n(&t.Rgba[i * 4], 4, &palette[slot * 4]);
                found = index.emplace(colour, slot).first;
            }
            indices[i] = found->second;
        }
        // The header still says 4 bits a pixel for unpacked indices; only the level's byte count
        // shows the difference.
        if (t.Kind == TRasterKind::Palette8 || t.UnpackedIndices) return indices;
        // Rows start on a whole byte: a width of 5 takes 3 bytes, and the last high half stays
        // zero. The left pixel of a pair goes in the low half, so indices 3 and 10 make 0xA3. The
        // buffer must start zeroed because the halves are merged with OR.
        const std::size_t rowBytes = (t.Width + 1) / 2;
        out.assign(rowBytes * t.Height, 0);
        for (std::uint32_t y = 0; y < t.Height; ++y)
            for (std::uint32_t x = 0; x < t.Width; ++x)
                out[y * rowBytes + x / 2] |=
                    static_cast<std::uint8_t>(indices[std::size_t{y} * t.Width + x] << (x % 2 ? 4 : 0));
        return out;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t r = t.Rgba[i * 4], g = t.Rgba[i * 4 + 1], b = t.Rgba[i * 4 + 2],
                           a = t.Rgba[i * 4 + 3];
        switch (t.Kind) {
            case TRasterKind::C1555:
                // One bit is left for alpha, so a value between the extremes is refused, not
                // rounded.
                if (a != 0 && a != 255) throw std::invalid_argument("1555 keeps alpha 0 or 255 only");
                // Opaque pure red gives 0x8000 | 31 << 10 = 0xFC00.
                AppendWord(out, (a ? 0x8000u : 0u) | Narrow(r, 5) << 10 | Narrow(g, 5) << 5 | Narrow(b, 5));
                break;
            case TRasterKind::C555:
                AppendWord(out, Narrow(r, 5) << 10 | Narrow(g, 5) << 5 | Narrow(b, 5));
                break;
            case TRasterKind::C565:
                AppendWord(out, Narrow(r, 5) << 11 | Narrow(g, 6) << 5 | Narrow(b, 5));
                break;
            case TRasterKind::C4444:
                AppendWord(out, Narrow(a, 4) << 12 | Narrow(r, 4) << 8 | Narrow(g, 4) << 4 | Narrow(b, 4));
                break;
            case TRasterKind::LUM8:
                if (r != g || g != b) throw std::invalid_argument("LUM8 keeps grey only");
                out.push_back(r);
                break;
            case TRasterKind::C8888:
            case TRasterKind::C888:
                // Stored blue first. The filler 0x5A is neither 0 nor 255, so a reader that
                // mistakes the unused byte for alpha gets 90 instead of an opaque pixel.
                out.insert(out.end(), {b, g, r, t.Kind == TRasterKind::C8888 ? a : std::uint8_t{0x5A}});
                break;
            case TRasterKind::C888_24:
                out.insert(out.end(), {b, g, r});
                break;
            default:
                throw std::invalid_argument("not a lossless kind");
        }
    }
    return out;
}

}  // namespace

const char* RasterKindName(TRasterKind kind) {
    switch (kind) {
        case TRasterKind::C1555:
            return "1555";
        case TRasterKind::C565:
            return "565";
        case TRasterKind::C4444:
            return "4444";
        case TRasterKind::LUM8:
            return "LUM8";
        case TRasterKind::C8888:
            return "8888";
        case TRasterKind::C888:
            return "888";
        case TRasterKind::C888_24:
            return "888_24";
        case TRasterKind::C555:
            return "555";
        case TRasterKind::Palette8:
            return "palette8";
        case TRasterKind::Palette4:
            return "palette4";
        case TRasterKind::Dxt1:
            return "DXT1";
        case TRasterKind::Dxt3:
            return "DXT3";
        case TRasterKind::Dxt5:
            return "DXT5";
    }
    return "?";
}

bool IsDxt(TRasterKind kind) {
    return kind == TRasterKind::Dxt1 || kind == TRasterKind::Dxt3 || kind == TRasterKind::Dxt5;
}

// The same arguments give the same texture on every platform: the standard fixes the output of
// mt19937_64, and bits are taken straight from it rather than through a library distribution.
// Adding, removing or reordering a draw changes every image that follows from a seed.
TGeneratedTexture KnownTexture(TRasterKind kind, std::uint32_t width, std::uint32_t height,
                               std::uint64_t seed, std::uint32_t platform) {
    TGeneratedTexture t;
    t.Kind = kind;
    t.Platform = platform;
    t.Width = width;
    t.Height = height;
    std::mt19937_64 random(seed);
    // Takes the top bits of one 64-bit draw; `bits` must be at least 1, since a shift by 64 is
    // undefined.
    const auto next = [&](unsigned bits) { return static_cast<unsigned>(random() >> (64 - bits)); };
    if (IsDxt(kind)) {
        // Partial blocks count as whole ones: 5 by 5 pixels take 2 * 2 = 4 blocks.
        // WriteTextureNative checks against the same formula.
        const std::size_t blocks = std::size_t{(width + 3) / 4} * ((height + 3) / 4);
        t.Blocks.resize(blocks * (kind == TRasterKind::Dxt1 ? 8 : 16));
        for (auto& byte : t.Blocks) byte = static_cast<std::uint8_t>(next(8));
        return t;
    }
    const std::size_t count = std::size_t{width} * height;
    t.Rgba.resize(count * 4);
    std::vector<std::array<std::uint8_t, 4>> colours;
    // Drawn before any pixel's grain. The elements of a braced list are evaluated left to right,
    // so the channel order of the draws is fixed too.
    if (kind == TRasterKind::Palette8 || kind == TRasterKind::Palette4)
        for (int i = 0; i < (kind == TRasterKind::Palette8 ? 256 : 16); ++i)
            colours.push_back({static_cast<std::uint8_t>(next(8)), static_cast<std::uint8_t>(next(8)),
                               static_cast<std::uint8_t>(next(8)), static_cast<std::uint8_t>(next(8))});
    // Each image looks like a texture rather than noise, so that its PNG file costs what a real
    // one does: red across, green down, blue in diagonal bands, a few bits of grain; alpha a
    // gradient. Every value is then cut to what the format keeps.
    const unsigned wide = std::max(1u, width - 1), high = std::max(1u, height - 1);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = &t.Rgba[i * 4];
        const auto x = static_cast<unsigned>(i % width), y = static_cast<unsigned>(i / width);
        const unsigned grain = next(3);
        // Grain adds 0 to 7, hence the clamp at 255. The divisors are at least 1, so a one-pixel
        // side does not divide by zero.
        const unsigned r = std::min(255u, x * 255 / wide + grain), g = std::min(255u, y * 255 / high + grain);
        // For 256 by 256 the divisor is 510 / 64 = 7, so blue climbs 4 for every 7 steps of x + y
        // and wraps to 0 at 448.
        const unsigned b = ((x + y) * 4 / std::max(1u, (wide + high) / 64)) & 0xFF;
        const unsigned a = std::min(255u, (x + y) * 255 / (wide + high) + grain);
        // Makes values that Narrow accepts: 200 at 5 bits becomes 25, then 206.
        const auto keep = [](unsigned value, unsigned bits) { return Widen(value >> (8 - bits), bits); };
        switch (kind) {
            case TRasterKind::C1555:
                p[0] = keep(r, 5), p[1] = keep(g, 5), p[2] = keep(b, 5), p[3] = a >= 128 ? 255 : 0;
                break;
            case TRasterKind::C555:
                p[0] = keep(r, 5), p[1] = keep(g, 5), p[2] = keep(b, 5), p[3] = 255;
                break;
            case TRasterKind::C565:
                p[0] = keep(r, 5), p[1] = keep(g, 6), p[2] = keep(b, 5), p[3] = 255;
                break;
            case TRasterKind::C4444:
                p[0] = keep(r, 4), p[1] = keep(g, 4), p[2] = keep(b, 4), p[3] = keep(a, 4);
                break;
            case TRasterKind::LUM8:
                // One value for all three channels, as the encoder demands of LUM8.
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>((r + g) / 2), p[3] = 255;
                break;
            case TRasterKind::C8888:
            case TRasterKind::C888:
            case TRasterKind::C888_24:
                p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(b);
                p[3] = kind == TRasterKind::C8888 ? static_cast<std::uint8_t>(a) : 255;
                break;
            case TRasterKind::Palette8:
            case TRasterKind::Palette4: {
                // Tiles of one colour each, with a grain of a neighbouring entry.
                const unsigned side = kind == TRasterKind::Palette8 ? 16 : 4;
                // In a 64 by 64 Palette8 image, x = 10 and y = 20 give 2 + 5 * 16 = 82, or 83 when
                // the grain is 7. The last tile plus one would be 256, which the modulo below
                // brings back to entry 0.
                const unsigned tile = (x * side / width) + (y * side / height) * side + (grain == 7 ? 1 : 0);
                const auto& colour = colours[tile % colours.size()];
                std::copy(colour.begin(), colour.end(), p);
                break;
            }
            default:
                break;
        }
    }
    return t;
}

void WriteTextureNative(TStreamBuilder& stream, const TGeneratedTexture& t) {
    const TFormatCodes codes = CodesOf(t.Kind);
    std::vector<std::uint8_t> palette;
    // EncodeLevel also fills `palette`, which stays empty for kinds without one. It may throw, and
    // does so before this texture has written anything.
    const std::vector<std::uint8_t> level = IsDxt(t.Kind) ? t.Blocks : EncodeLevel(t, palette);
    if (IsDxt(t.Kind) && level.size() != std::size_t{(t.Width + 3) / 4} * ((t.Height + 3) / 4) *
                                             (t.Kind == TRasterKind::Dxt1 ? 8 : 16))
        throw std::invalid_argument("the DXT blocks do not match the texture's size");
    bool alpha = false;
    // DXT textures from KnownTexture have no `Rgba`, so this stays false for them; the Direct3D 8
    // branch below adds Dxt3 and Dxt5 by kind.
    for (std::size_t i = 3; i < t.Rgba.size(); i += 4) alpha = alpha || t.Rgba[i] != 255;
    stream.Chunk(ChunkNativeType, [&](TStreamBuilder& s) {
        s.Chunk(ChunkStructType, [&](TStreamBuilder& b) {
            b.UInt32(t.Platform).UInt32(0x1102);  // linear filtering, wrap in U and V
            // Cutting at 31 leaves at least one zero in the 32-byte field. A second 32-byte field
            // follows, all zero.
            const std::string name = t.Name.substr(0, 31);
            b.Text(name).Zeros(32 - name.size()).Zeros(32);
            b.UInt32(codes.Raster | (t.Mipmaps ? 0x8000u : 0u));
            // The same four bytes mean different things by platform: an alpha flag for 8, the
            // pixel format otherwise.
            if (t.Platform == 8)
                b.UInt32(alpha || t.Kind == TRasterKind::Dxt3 || t.Kind == TRasterKind::Dxt5 ? 1 : 0);
            else
                b.UInt32(codes.D3D);
            b.Word(static_cast<std::uint16_t>(t.Width)).Word(static_cast<std::uint16_t>(t.Height));
            b.Byte(static_cast<std::uint8_t>(codes.Depth));
            // Levels down to one pixel each way.
            std::uint32_t levels = 1;
            // Counts until both sides reach 1, the shorter one waiting there: 64 by 16 gives 7
            // levels.
            if (t.Mipmaps)
                for (std::uint32_t w = t.Width, h = t.Height; w > 1 || h > 1;
                     w = std::max(1u, w / 2), h = std::max(1u, h / 2))
                    ++levels;
            b.Byte(static_cast<std::uint8_t>(levels)).Byte(4);
            // Direct3D 8 stores the DXT number itself; otherwise this is a set of flags, 1 for
            // alpha and 8 for compressed, and the format field above names the DXT kind.
            if (t.Platform == 8)
                b.Byte(static_cast<std::uint8_t>(codes.Dxt));
            else
                b.Byte(static_cast<std::uint8_t>((alpha ? 1 : 0) | (codes.Dxt ? 8 : 0)));
            for (std::uint8_t byte : palette) b.Byte(byte);
            // Counts the level's bytes only, not the palette before it.
            b.UInt32(static_cast<std::uint32_t>(level.size()));
            for (std::uint8_t byte : level) b.Byte(byte);
            std::size_t bytes = level.size();
            for (std::uint32_t i = 1; i < levels; ++i) {
                // Sizes follow from the previous level, not from its sides: a 4 by 4 C8888 texture
                // writes 64, 16 and 4 bytes. The floor keeps a level from becoming empty, and each
                // carries its own size ahead of its zeros.
                bytes = std::max<std::size_t>(bytes / 4, IsDxt(t.Kind) ? 16 : 1);
                b.UInt32(static_cast<std::uint32_t>(bytes)).Zeros(bytes);
            }
        });
        s.Chunk(ChunkExtensionType);
    });
}

std::vector<std::uint8_t> WriteTextureDictionary(std::span<const TGeneratedTexture> textures,
                                                 std::uint32_t stamp) {
    TStreamBuilder stream;
    // Set before the first chunk is opened, so that the whole stream is built with it.
    stream.Stamp = stamp;
    stream.Chunk(ChunkDictionaryType, [&](TStreamBuilder& d) {
        // The count is a 16-bit field, so it holds at most 65535 textures.
        d.Chunk(ChunkStructType,
                [&](TStreamBuilder& s) { s.Word(static_cast<std::uint16_t>(textures.size())).Word(0); });
        for (const TGeneratedTexture& texture : textures) WriteTextureNative(d, texture);
        d.Chunk(ChunkExtensionType);
    });
    return stream.Data();
}

}  // namespace vantris::levelgen

namespace vantris::levelgen {

namespace {

// The 80-byte header before a GS image transfer: a PACKED GIF tag of three A+D writes (TRXPOS,
// TRXREG, TRXDIR), then the IMAGE tag counting the data's quadwords.
void TransferHeader(TStreamBuilder& s, std::uint32_t width, std::uint32_t height, std::size_t bytes) {
    s.UInt32(3).UInt32(0x10000000).UInt32(0xE).UInt32(0);
    s.UInt32(0).UInt32(0).UInt32(0x51).UInt32(0);
    // Each register write is 16 bytes: eight of data, here width then height, followed by the
    // register's address.
    s.UInt32(width).UInt32(height).UInt32(0x52).UInt32(0);
    s.UInt32(0).UInt32(0).UInt32(0x53).UInt32(0);
    // The division drops a remainder, so `bytes` should be a multiple of 16. A palette of 1024
    // bytes counts as 64.
    s.UInt32(static_cast<std::uint32_t>(bytes / 16)).UInt32(0x08000000).UInt32(0).UInt32(0);
}

}  // namespace

void WritePs2Native8(TStreamBuilder& stream, const std::string& name, std::uint32_t width,
                     std::uint32_t height, std::span<const std::uint8_t> swizzled,
                     std::span<const std::uint8_t> palette) {
    // Both sizes include the 80-byte transfer header and are written ahead of the data, so they
    // must change together with TransferHeader.
    const auto pixelBytes = static_cast<std::uint32_t>(80 + swizzled.size());
    const auto paletteBytes = static_cast<std::uint32_t>(80 + palette.size());
    stream.Chunk(ChunkNativeType, [&](TStreamBuilder& n) {
        // The explicit length keeps the trailing zero; built from the literal alone, the string
        // would stop at three characters.
        n.Chunk(ChunkStructType, [](TStreamBuilder& s) { s.Text(std::string("PS2\0", 4)).UInt32(0x1102); });
        // Pads with 1 to 4 zeros, so the name is always terminated and ends on a multiple of four:
        // 5 characters get 3 zeros, 4 characters get 4.
        n.Chunk(0x2, [&](TStreamBuilder& s) { s.Text(name).Zeros(4 - name.size() % 4); });
        n.Chunk(0x2, [](TStreamBuilder& s) { s.Zeros(4); });
        n.Chunk(ChunkStructType, [&](TStreamBuilder& r) {
            r.Chunk(ChunkStructType, [&](TStreamBuilder& h) {
                h.UInt32(width).UInt32(height).UInt32(8).UInt32(0x22504);
                // TEX0: PSMT8 (0x13) at bits 20-25; the other registers play no part in decoding.
                h.UInt32(0x13u << 20).UInt32(0).Zeros(24);
                h.UInt32(pixelBytes).UInt32(paletteBytes).UInt32(0).UInt32(0);
            });
            r.Chunk(ChunkStructType, [&](TStreamBuilder& d) {
                // Four indices travel as one 32-bit pixel, so 128 by 64 indices go as 64 by 32
                // pixels, 8192 bytes either way. Both sides must be even for this to hold.
                TransferHeader(d, width / 2, height / 2, swizzled.size());
                for (std::uint8_t b : swizzled) d.Byte(b);
                // 16 by 16 entries of four bytes, so the header fits a palette of 1024 bytes.
                TransferHeader(d, 16, 16, palette.size());
                for (std::uint8_t b : palette) d.Byte(b);
            });
        });
        n.Chunk(ChunkExtensionType);
    });
}

}  // namespace vantris::levelgen
