#include "textures/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace vantris::textures {

namespace {

// zlib's level for every PNG (its default): level 8 took twice the time for 0.3% smaller files
// on generated textures.
constexpr int PngCompressionLevel = 6;
// Compressed bytes per IDAT chunk.
constexpr std::size_t IdatBytes = 1 << 16;

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(TPngSink& sink, const char* type, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> chunk;
    chunk.reserve(size + 12);
    PutBigEndian(chunk, static_cast<std::uint32_t>(size));
    chunk.insert(chunk.end(), type, type + 4);
    if (size) chunk.insert(chunk.end(), data, data + size);
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(size + 4))));
    sink.Write(chunk.data(), chunk.size());
}

// The image's colours while it has at most 256: open addressing over 1024 slots, in the order
// they first appear.
class TColourTable {
public:
    TColourTable() { std::fill(std::begin(Values), std::end(Values), std::int16_t{-1}); }

    // Adds the colour; false once a 257th would be needed.
    bool Add(std::uint32_t colour) {
        const std::size_t slot = SlotOf(colour);
        if (Values[slot] >= 0) return true;
        if (Colours.size() == 256) return false;
        Keys[slot] = colour;
        Values[slot] = static_cast<std::int16_t>(Colours.size());
        Colours.push_back(colour);
        return true;
    }
    // The order of first appearance of a colour that was added.
    std::uint8_t IndexOf(std::uint32_t colour) const {
        return static_cast<std::uint8_t>(Values[SlotOf(colour)]);
    }

    std::vector<std::uint32_t> Colours;  // RGBA bytes in memory order

private:
    static constexpr std::size_t Slots = 1024;
    std::size_t SlotOf(std::uint32_t colour) const {
        std::size_t slot = (colour * 2654435761u) >> 22;
        while (Values[slot] >= 0 && Keys[slot] != colour) slot = (slot + 1) & (Slots - 1);
        return slot;
    }
    std::uint32_t Keys[Slots];
    std::int16_t Values[Slots];
};

// A zlib stream of the filtered rows, written out as IDAT chunks as it fills.
class TIdatStream {
public:
    explicit TIdatStream(TPngSink& sink) : Sink(sink), Out(IdatBytes) {
        if (deflateInit(&Stream, PngCompressionLevel) != Z_OK) throw std::bad_alloc();
    }
    ~TIdatStream() { deflateEnd(&Stream); }
    TIdatStream(const TIdatStream&) = delete;
    TIdatStream& operator=(const TIdatStream&) = delete;

    void Add(const std::uint8_t* bytes, std::size_t count) { Deflate(bytes, count, Z_NO_FLUSH); }
    void Finish() { Deflate(nullptr, 0, Z_FINISH); }

private:
    void Deflate(const std::uint8_t* bytes, std::size_t count, int flush) {
        Stream.next_in = const_cast<Bytef*>(bytes);
        Stream.avail_in = static_cast<uInt>(count);  // a row: at most 4 * 65535 + 1 bytes
        for (;;) {
            Stream.next_out = Out.data() + Used;
            Stream.avail_out = static_cast<uInt>(Out.size() - Used);
            const int status = deflate(&Stream, flush);
            if (status == Z_STREAM_ERROR) throw std::bad_alloc();
            Used = Out.size() - Stream.avail_out;
            if (Used == Out.size() || (status == Z_STREAM_END && Used > 0)) {
                PutChunk(Sink, "IDAT", Out.data(), Used);
                Used = 0;
            }
            if (status == Z_STREAM_END) return;
            if (flush == Z_NO_FLUSH && Stream.avail_in == 0 && Stream.avail_out > 0) return;
        }
    }

    TPngSink& Sink;
    z_stream Stream{};
    std::vector<std::uint8_t> Out;
    std::size_t Used = 0;
};

int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One row filtered by `Type` (0 to 4) against the row above (`above`, null for the first row,
// which counts as zeros): PNG's five filters.
template <int Type>
void FilterRowAs(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t n,
                 std::uint8_t* out) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const int a = i >= n ? row[i - n] : 0, b = above ? above[i] : 0,
                  c = above && i >= n ? above[i - n] : 0;
        int predicted = 0;
        if constexpr (Type == 1) predicted = a;
        if constexpr (Type == 2) predicted = b;
        if constexpr (Type == 3) predicted = (a + b) >> 1;
        if constexpr (Type == 4) predicted = Paeth(a, b, c);
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t n,
               std::uint8_t* out) {
    switch (type) {
        case 1:
            return FilterRowAs<1>(row, above, bytes, n, out);
        case 2:
            return FilterRowAs<2>(row, above, bytes, n, out);
        case 3:
            return FilterRowAs<3>(row, above, bytes, n, out);
        case 4:
            return FilterRowAs<4>(row, above, bytes, n, out);
        default:
            std::memcpy(out, row, bytes);
    }
}

// |v| of a byte taken as signed.
inline unsigned Magnitude(unsigned byte) {
    byte &= 0xFF;
    return byte < 128 ? byte : 256 - byte;
}

// The five sums over bytes `from` to `to` of a row whose previous pixel is `n` bytes back; without
// a row above (the first row), that row counts as zeros. Branch-free, so that it vectorises.
template <bool HasAbove, bool PastFirstPixel>
void FilterSums(const std::uint8_t* row, const std::uint8_t* above, std::size_t from, std::size_t to,
                std::size_t n, std::uint64_t* sums) {
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const int x = row[i], a = PastFirstPixel ? row[i - n] : 0;
        const int b = HasAbove ? above[i] : 0, c = HasAbove && PastFirstPixel ? above[i - n] : 0;
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        s0 += Magnitude(static_cast<unsigned>(x));
        s1 += Magnitude(static_cast<unsigned>(x - a));
        s2 += Magnitude(static_cast<unsigned>(x - b));
        s3 += Magnitude(static_cast<unsigned>(x - ((a + b) >> 1)));
        s4 += Magnitude(static_cast<unsigned>(x - paeth));
    }
    sums[0] += s0;
    sums[1] += s1;
    sums[2] += s2;
    sums[3] += s3;
    sums[4] += s4;
}

// The filter whose bytes, taken as signed, sum smallest in magnitude (the first of equals), as
// stb_image_write chose, whose files these were; the five sums in one pass over the row.
int ChooseFilter(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t n) {
    std::uint64_t sums[5] = {};
    // The first pixel apart, so that the loop over the rest has no test of its own.
    const std::size_t head = std::min(n, bytes);
    if (above) {
        FilterSums<true, false>(row, above, 0, head, n, sums);
        FilterSums<true, true>(row, above, head, bytes, n, sums);
    } else {
        FilterSums<false, false>(row, above, 0, head, n, sums);
        FilterSums<false, true>(row, above, head, bytes, n, sums);
    }
    int best = 0;
    for (int type = 1; type < 5; ++type)
        if (sums[type] < sums[best]) best = type;
    return best;
}

}  // namespace

TImageRows RowsOf(const TTextureRaster& raster) {
    return {raster.Width, raster.Height, raster.BandRows(),
            [&raster](std::uint32_t first, std::uint32_t count, std::uint8_t* rgba) {
                raster.Rows(first, count, rgba);
            }};
}

TImageRows RowsOf(const TTextureImage& image) {
    return {image.Width, image.Height, 1,
            [&image](std::uint32_t first, std::uint32_t count, std::uint8_t* rgba) {
                std::memcpy(rgba, image.Rgba.data() + std::size_t{first} * image.Width * 4,
                            std::size_t{count} * image.Width * 4);
            }};
}

TAlphaKind WritePng(const TImageRows& image, TPngSink& sink) {
    const std::size_t width = image.Width;
    const std::uint32_t bandRows = std::max(1u, image.BandRows);
    std::vector<std::uint8_t> band(std::size_t{bandRows} * width * 4);
    const auto forEachBand = [&](auto&& take) {
        for (std::uint32_t first = 0; first < image.Height; first += bandRows) {
            const std::uint32_t count = std::min(bandRows, image.Height - first);
            image.Rows(first, count, band.data());
            for (std::uint32_t r = 0; r < count; ++r) take(band.data() + std::size_t{r} * width * 4);
        }
    };

    // First pass: the colours, while there are at most 256, and the alpha.
    TColourTable table;
    bool indexed = true;
    TAlphaKind alpha = TAlphaKind::Opaque;
    forEachBand([&](const std::uint8_t* row) {
        std::uint32_t last = 0;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t colour;
            std::memcpy(&colour, row + x * 4, 4);
            const std::uint8_t a = row[x * 4 + 3];
            if (a != 255)
                alpha = a != 0 || alpha == TAlphaKind::Graded ? TAlphaKind::Graded : TAlphaKind::Cutout;
            if (indexed && (x == 0 || colour != last)) indexed = table.Add(colour);
            last = colour;
        }
    });

    static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    sink.Write(Signature, sizeof Signature);
    const bool withAlpha = alpha != TAlphaKind::Opaque;
    std::vector<std::uint8_t> header;
    PutBigEndian(header, image.Width);
    PutBigEndian(header, image.Height);
    // 8 bits a sample; palette, RGBA or RGB colour type.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : withAlpha ? 6 : 2), 0, 0, 0});
    PutChunk(sink, "IHDR", header.data(), header.size());

    // Palette images: translucent colours first (so that tRNS stops at the last of them), each
    // group in the order the colours first appear; every row unfiltered, as the PNG standard
    // advises for them.
    std::uint8_t order[256] = {};
    if (indexed) {
        std::vector<std::uint8_t> colours, alphas;
        std::size_t next = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t c = 0; c < table.Colours.size(); ++c) {
                const std::uint32_t colour = table.Colours[c];
                const bool translucent = (colour >> 24) != 255;
                if (translucent != (pass == 0)) continue;
                order[c] = static_cast<std::uint8_t>(next++);
                for (int k = 0; k < 3; ++k) colours.push_back(static_cast<std::uint8_t>(colour >> (8 * k)));
                if (translucent) alphas.push_back(static_cast<std::uint8_t>(colour >> 24));
            }
        PutChunk(sink, "PLTE", colours.data(), colours.size());
        if (!alphas.empty()) PutChunk(sink, "tRNS", alphas.data(), alphas.size());
    }

    const std::size_t channels = indexed ? 1 : withAlpha ? 4 : 3;
    const std::size_t rowBytes = width * channels;
    std::vector<std::uint8_t> current(rowBytes), above(rowBytes), filtered(rowBytes + 1);
    bool first = true;
    TIdatStream idat(sink);
    forEachBand([&](const std::uint8_t* row) {
        if (indexed) {
            filtered[0] = 0;
            std::uint32_t last = 0;
            std::uint8_t index = 0;
            for (std::size_t x = 0; x < width; ++x) {
                std::uint32_t colour;
                std::memcpy(&colour, row + x * 4, 4);
                if (x == 0 || colour != last) index = order[table.IndexOf(colour)];
                last = colour;
                filtered[1 + x] = index;
            }
            idat.Add(filtered.data(), rowBytes + 1);
            return;
        }
        if (channels == 4)
            std::memcpy(current.data(), row, rowBytes);
        else
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t k = 0; k < 3; ++k) current[x * 3 + k] = row[x * 4 + k];
        const std::uint8_t* previous = first ? nullptr : above.data();
        const int type = ChooseFilter(current.data(), previous, rowBytes, channels);
        filtered[0] = static_cast<std::uint8_t>(type);
        FilterRow(type, current.data(), previous, rowBytes, channels, filtered.data() + 1);
        idat.Add(filtered.data(), rowBytes + 1);
        current.swap(above);
        first = false;
    });
    idat.Finish();
    PutChunk(sink, "IEND", nullptr, 0);
    return alpha;
}

std::vector<std::uint8_t> EncodePng(const TTextureImage& image) {
    struct TMemorySink final : TPngSink {
        std::vector<std::uint8_t> Bytes;
        void Write(const std::uint8_t* bytes, std::size_t count) override {
            Bytes.insert(Bytes.end(), bytes, bytes + count);
        }
    } sink;
    WritePng(RowsOf(image), sink);
    return std::move(sink.Bytes);
}

}  // namespace vantris::textures
