/*
 * Streams a level's geometry, sector by sector, into a glTF binary buffer and ends with the JSON
 * document that describes it, as two files or as one .glb. A sector runs from OpenSector through
 * positions, normals and texture coordinates to CloseSectorVertices; its primitives follow, until
 * the next OpenSector or Finish ends it. Written counts the buffer's bytes and gives the offsets
 * kept in the sector and primitive records, which Finish hands to WriteDocument. In a .glb the
 * JSON stands before data already streamed, so Reserve leaves room for it at the front and
 * WriteBinaryContainer fills that room, moving the data up when it is too small.
 */
#include "output/gltf/GltfWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "RunError.h"
#include "platform/FileSystem.h"
#include "stream/SourceReader.h"

namespace vantris {

namespace {

constexpr std::uint32_t GlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t ChunkJson = 0x4E4F534A;
constexpr std::uint32_t ChunkBin = 0x004E4942;
// Three 32-bit values: magic, version and total length. A chunk header has two, the chunk's length
// and its type.
constexpr std::uint64_t GlbHeaderBytes = 12;
constexpr std::uint64_t ChunkHeaderBytes = 8;
// A .glb states its length in 32 bits.
constexpr std::uint64_t MaxGlbBytes = 0xFFFFFFFFull;

// Room for the JSON of one sector with a few primitives, and of one material: above what the
// document takes for them, so a guessed count of sectors leaves room to spare.
constexpr std::uint64_t JsonBytesPerSector = 1600;
constexpr std::uint64_t JsonBytesPerPrimitive = 200;
constexpr std::uint64_t JsonBytesPerMaterial = 400;
constexpr std::uint64_t JsonBytesFixed = 4096;
// A guess that proves too low costs a second pass over the data in WriteBinaryContainer, not a
// failed run.
constexpr std::uint64_t PrimitivesPerSectorGuess = 4;

// Lowest byte first, as a .glb stores its numbers, whatever the machine's own order: 0x46546C67
// becomes 67 6C 54 46, the letters "glTF".
void AppendUInt32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

TGltfWriter::TGltfWriter() = default;

TGltfWriter::~TGltfWriter() = default;

// For a .glb the document's path is also the buffer's, and Json stays unused: WriteBinaryContainer
// later reopens BufferPath to put the JSON in.
void TGltfWriter::Open(const std::string& documentPath, const std::string& bufferPath,
                       const std::string& bufferName, const TFileIdentity& source,
                       const TGltfSettings& settings) {
    Settings = settings;
    DocumentPath = documentPath;
    BufferName = bufferName;
    if (settings.Container == TGltfContainer::Binary) {
        BufferPath = documentPath;
        Buffer.Create(documentPath, {source});
    } else {
        BufferPath = bufferPath;
        // The JSON file comes first because its identity, with the source's, is an argument to
        // creating the buffer file.
        Json.Create(documentPath, {source});
        Buffer.Create(bufferPath, {source, Json.Identity()});
    }
}

// Sets aside the front of a .glb for the header, the JSON chunk and the binary chunk's header. It
// must run before the first binary byte, and a second call does nothing, since the room cannot
// grow once data follows it. For 64 sectors and no materials, the JSON estimate is 4096 + 64 *
// 2400 = 157696 bytes and Reserved is 157724.
void TGltfWriter::Reserve(std::uint64_t sectors, std::uint64_t materials) {
    if (Settings.Container != TGltfContainer::Binary || Reserved != 0) return;
    const std::uint64_t json =
        JsonBytesFixed + materials * JsonBytesPerMaterial +
        sectors * (JsonBytesPerSector + PrimitivesPerSectorGuess * JsonBytesPerPrimitive);
    // The estimate is rounded up to four and the headers add 28 bytes, so Reserved is a multiple
    // of four and an offset aligned in the buffer is aligned in the file too.
    Reserved = GlbHeaderBytes + ChunkHeaderBytes + ((json + 3) & ~std::uint64_t{3}) + ChunkHeaderBytes;
    // Spaces, which a JSON chunk may end with: the room is overwritten at the end.
    std::uint64_t left = Reserved;
    while (left > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 16));
        char* out = Buffer.Reserve(take);
        std::memset(out, ' ', take);
        Buffer.Commit(out + take);
        left -= take;
    }
}

// Written leaves out the reserved room: in a .glb, buffer offset w lies at file offset Reserved +
// w, while the document's offsets count from the start of the binary data. If no room has been set
// aside yet, it is made here for a guess of 64 sectors.
void TGltfWriter::AppendBinary(const void* data, std::size_t count) {
    if (Settings.Container == TGltfContainer::Binary && Reserved == 0) Reserve(64, ExpectedMaterials);
    Buffer.Append(std::string_view(static_cast<const char*>(data), count));
    Written += count;
}

// Brings Written to a multiple of four, as float data needs: at 10 it adds two zeros, at 12
// nothing. The zeros count in Written like other data.
void TGltfWriter::PadBinary() {
    static constexpr char Zeros[4] = {0, 0, 0, 0};
    if (Written % 4 != 0) AppendBinary(Zeros, 4 - Written % 4);
}

// Takes a sector whose vertex arrays are all in memory, through the same steps a streamed one
// takes, and leaves it open for BeginPrimitive. Arrays that are null are skipped, and the extra
// texture coordinates count only beside a first set.
void TGltfWriter::BeginSector(const TGltfSector& sector) {
    OpenSector(sector.Number, sector.VertexCount);
    const std::size_t count = sector.VertexCount;
    if (count == 0) return;
    SectorPositions(reinterpret_cast<const char*>(sector.Positions), count);
    if (sector.PackedNormals) SectorNormals(reinterpret_cast<const char*>(sector.PackedNormals), count);
    if (sector.TexCoords) {
        SectorTexCoords(0, reinterpret_cast<const char*>(sector.TexCoords), count);
        if (sector.ExtraTexCoords)
            SectorTexCoords(1, reinterpret_cast<const char*>(sector.ExtraTexCoords), count);
    }
    CloseSectorVertices(sector.Colours);
}

// Ends the sector before, if one is open, and starts the next. With no vertices Streaming stays
// inactive, so the vertex calls that follow write nothing.
void TGltfWriter::OpenSector(std::uint32_t number, std::uint32_t vertexCount) {
    EndSector();
    SectorVertices = 0;
    Streaming = {};
    if (vertexCount == 0) return;
    if (Settings.Container == TGltfContainer::Binary && Reserved == 0) {
        // The file's bytes for a sector like this one: positions, colours and a texture set, about
        // two triangles a vertex (8 bytes each) and a list's three mesh indices for each (4 each).
        const std::uint64_t perVertex = 12 + 4 + 8 + 16 + 24;
        // The first sector stands for them all, with half as much again and 16 more to spare: a
        // source of 64,000,000 bytes whose first sector has 1000 vertices gives 64,000,000 /
        // 64,000 = 1000, so room for 1516 sectors. This has to come before any data, or
        // AppendBinary would settle for its fixed guess.
        Reserve(Settings.SourceBytes / (perVertex * vertexCount) * 3 / 2 + 16, ExpectedMaterials);
    }
    PadBinary();
    Streaming.Record.Number = number;
    Streaming.Record.VertexCount = vertexCount;
    Streaming.Record.VertexOffset = Written;
    // Inverted bounds, so that the first vertex replaces both. Bounds still infinite at the close
    // mean that no position came.
    for (int axis = 0; axis < 3; ++axis) Streaming.Low[axis] = INFINITY, Streaming.High[axis] = -INFINITY;
    Streaming.Active = true;
}

// Converts records straight into the output block, without a buffer between. The converter gets
// the piece's input, its record count and the place to write, and must fill exactly n * outBytes
// bytes. It may be called several times for one call here, so anything it gathers has to live
// outside it.
template <typename TConvert>
void TGltfWriter::StreamValues(const char* records, std::size_t count, std::size_t inBytes,
                               std::size_t outBytes, TConvert&& convert) {
    // In pieces the output block always has room for.
    constexpr std::size_t Piece = 8192;
    for (std::size_t at = 0; at < count; at += Piece) {
        const std::size_t n = std::min(Piece, count - at);
        char* out = Buffer.Reserve(n * outBytes);
        convert(records + at * inBytes, n, out);
        Buffer.Commit(out + n * outBytes);
        Written += n * outBytes;
    }
}

// May be called several times for a sector: the bounds and the count of positions carry on from
// call to call. Values are copied, scaled if asked, and measured as written, because the
// document's min and max must match the stored floats.
void TGltfWriter::SectorPositions(const char* records, std::size_t count) {
    if (!Streaming.Active) return;
    float* low = Streaming.Low;
    float* high = Streaming.High;
    const float scale = Settings.Scale;
    StreamValues(records, count, 12, 12, [&](const char* in, std::size_t n, char* out) {
        // Bounds in locals, axis by axis, so that the loop keeps them in registers.
        float lowX = low[0], lowY = low[1], lowZ = low[2];
        float highX = high[0], highY = high[1], highZ = high[2];
        // A float whose exponent bits are all ones is an infinity or a NaN. Testing the bits as an
        // integer avoids loading such a value as a float.
        constexpr std::uint32_t Exponent = 0x7F800000;
        // Whether the run holds a value that is no finite number, in a loop the compiler widens;
        // almost no run does. glTF has no number for one: the run fails there, naming the vertex
        // (a signalling NaN with the error the text output gives it).
        const auto special = [&](const char* values) {
            std::uint32_t any = 0;
            for (std::size_t i = 0; i < 3 * n; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, values + 4 * i, 4);
                any |= (bits & Exponent) == Exponent;
            }
            return any != 0;
        };
        // The slow search, run only once a piece is known to hold such a value. The vertex number
        // adds up earlier calls, earlier pieces and the place in this piece: after a call of 1000
        // vertices, the sixth vertex of the second piece is 1000 + 8192 + 5 = 9197.
        const auto firstSpecial = [&](const char* values, const char* what) {
            for (std::size_t v = 0; v < n; ++v) {
                float vertex[3];
                for (int axis = 0; axis < 3; ++axis)
                    vertex[axis] = TSourceReader::SingleAt(values + 12 * v + 4 * axis);
                if (!std::isfinite(vertex[0]) || !std::isfinite(vertex[1]) || !std::isfinite(vertex[2]))
                    RaiseNotFinite(what,
                                   Streaming.Positions + static_cast<std::size_t>(in - records) / 12 + v,
                                   vertex, 3);
            }
        };
        if (special(in)) firstSpecial(in, "position");
        std::memcpy(out, in, 12 * n);
        if (scale != 1) {
            for (std::size_t i = 0; i < 3 * n; ++i) {
                float value;
                std::memcpy(&value, out + 4 * i, 4);
                value *= scale;
                std::memcpy(out + 4 * i, &value, 4);
            }
            // Finite input can still overflow here: 1e38 times a scale of 10 is beyond the largest
            // float and becomes infinite.
            if (special(out)) firstSpecial(out, "scaled position");
        }
        const auto at = [&](std::size_t v, int axis) {
            float value;
            std::memcpy(&value, out + 12 * v + 4 * axis, 4);
            return value;
        };
        for (std::size_t v = 0; v < n; ++v) {
            const float x = at(v, 0), y = at(v, 1), z = at(v, 2);
            lowX = x < lowX ? x : lowX;
            lowY = y < lowY ? y : lowY;
            lowZ = z < lowZ ? z : lowZ;
            highX = x > highX ? x : highX;
            highY = y > highY ? y : highY;
            highZ = z > highZ ? z : highZ;
        }
        low[0] = lowX, low[1] = lowY, low[2] = lowZ;
        high[0] = highX, high[1] = highY, high[2] = highZ;
    });
    // Raised only after the whole call, since the vertex number in an error adds the place within
    // the call to this count.
    Streaming.Positions += count;
}

// Spells the values out by hand so that the message reads the same on every platform: 1, a NaN and
// minus infinity give "1.000000, NaN, -inf".
void TGltfWriter::RaiseNotFinite(const char* what, std::size_t vertex, const float* values, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ", ";
        text += std::isnan(values[i])   ? "NaN"
                : std::isinf(values[i]) ? (values[i] < 0 ? "-inf" : "inf")
                                        : std::to_string(values[i]);
    }
    RaiseUnsupported("sector " + std::to_string(Streaming.Record.Number) + ", vertex " +
                     std::to_string(vertex) + ": the " + what + " (" + text +
                     ") is not a finite number, which glTF cannot hold");
}

// Each packed 32-bit normal becomes three floats. Normals are ignored until all positions are in,
// because the attributes lie one whole array after another, not interleaved.
void TGltfWriter::SectorNormals(const char* packed, std::size_t count) {
    if (!Streaming.Active || Streaming.Positions != Streaming.Record.VertexCount) return;
    StreamValues(packed, count, 4, 12, [&](const char* in, std::size_t n, char* out) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t value;
            std::memcpy(&value, in + 4 * i, 4);
            float normal[3];
            UnpackNormal(value, normal);
            std::memcpy(out + 12 * i, normal, 12);
        }
    });
    Streaming.Normals += count;
}

// Coordinates are copied unchanged once found finite; set is 0 or 1. Like normals, they are
// ignored until the positions are complete.
void TGltfWriter::SectorTexCoords(int set, const char* records, std::size_t count) {
    if (!Streaming.Active || Streaming.Positions != Streaming.Record.VertexCount) return;
    // The second set only right after a whole first one.
    if (set == 1 && Streaming.TexCoords[0] != Streaming.Record.VertexCount) return;
    StreamValues(records, count, 8, 8, [&](const char* in, std::size_t n, char* out) {
        std::uint32_t special = 0;
        for (std::size_t i = 0; i < 2 * n; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, in + 4 * i, 4);
            special |= (bits & 0x7F800000u) == 0x7F800000u;
        }
        // As for positions, the cheap test covers the whole piece and the vertex is looked for
        // only when it finds something.
        if (special) {
            for (std::size_t v = 0; v < n; ++v) {
                const float uv[2] = {TSourceReader::SingleAt(in + 8 * v),
                                     TSourceReader::SingleAt(in + 8 * v + 4)};
                if (!std::isfinite(uv[0]) || !std::isfinite(uv[1]))
                    RaiseNotFinite(set == 0 ? "texture coordinate" : "second texture coordinate",
                                   Streaming.TexCoords[set] + static_cast<std::size_t>(in - records) / 8 + v,
                                   uv, 2);
            }
        }
        std::memcpy(out, in, 8 * n);
    });
    Streaming.TexCoords[set] += count;
}

// Turns what was streamed into a sector record, appends the colours as the last vertex attribute
// and opens the sector for primitives. Null colours leave the record without any; otherwise four
// bytes for every vertex must be there.
void TGltfWriter::CloseSectorVertices(const std::uint8_t* colours) {
    if (!Streaming.Active) return;
    Streaming.Active = false;
    gltf::TSectorRecord record = Streaming.Record;
    const std::uint32_t count = record.VertexCount;
    // Every position is finite (SectorPositions): bounds are those of the values written. Left
    // unset only for a sector cut short before its positions, whose vertices the file then lacks.
    for (int axis = 0; axis < 3; ++axis) {
        record.Min[axis] = std::isfinite(Streaming.Low[axis]) ? Streaming.Low[axis] : 0;
        record.Max[axis] = std::isfinite(Streaming.High[axis]) ? Streaming.High[axis] : 0;
    }
    // An attribute is declared only if it came for every vertex, since glTF wants all attributes
    // of a primitive to have the same count.
    record.Normals = Streaming.Normals == count;
    record.TexCoordSets = Streaming.TexCoords[0] == count ? (Streaming.TexCoords[1] == count ? 2 : 1) : 0;
    if (colours) {
        record.Colours = true;
        // Alpha is coverage, not light: scaled, not decoded.
        StreamValues(reinterpret_cast<const char*>(colours), count, 4, 8,
                     [&](const char* in, std::size_t n, char* out) {
                         for (std::size_t i = 0; i < n; ++i) {
                             const auto* rgba = reinterpret_cast<const std::uint8_t*>(in + 4 * i);
                             // Sixteen bits a channel, as decoded dark shades would run together
                             // in eight. Alpha times 257 spreads a byte over the full range: 255
                             // gives 65535 and 128 gives 32896.
                             const std::uint16_t linear[4] = {
                                 LinearOfSrgbByte[rgba[0]], LinearOfSrgbByte[rgba[1]],
                                 LinearOfSrgbByte[rgba[2]], static_cast<std::uint16_t>(rgba[3] * 257)};
                             std::memcpy(out + 8 * i, linear, 8);
                         }
                     });
    }
    // With 65535 vertices the highest index is 65534 and narrow indices do; one vertex more would
    // need index 65535.
    record.WideIndices = count > 0xFFFF;  // 65535 is the restart value of 16-bit indices
    // Every vertex attribute takes a multiple of four bytes per vertex, so the indices start
    // aligned without padding.
    record.IndexOffset = Written;
    // The sector's primitives are the tail of Primitives from here on, which lets EndSector drop
    // some without moving another sector's.
    record.FirstPrimitive = static_cast<std::uint32_t>(Primitives.size());
    Sectors.push_back(record);
    InSector = true;
    SectorVertices = count;
    WideIndices = record.WideIndices;
}

// Does nothing outside a sector, so meshes that follow a sector without vertices are ignored.
void TGltfWriter::BeginPrimitive(std::int32_t material) {
    if (!InSector) return;
    EndPrimitive();
    gltf::TSectorRecord& sector = Sectors.back();
    // The meshes of one material that follow one another make one primitive.
    if (sector.PrimitiveCount > 0 && Primitives.back().Material == material) {
        InPrimitive = true;
        PrimitiveTriangles = 0;
        return;
    }
    gltf::TPrimitiveRecord primitive;
    primitive.Material = material;
    primitive.IndexOffset = Written;
    Primitives.push_back(primitive);
    ++sector.PrimitiveCount;
    InPrimitive = true;
    PrimitiveTriangles = 0;
}

// Adds the triangles counted since BeginPrimitive to the record. It adds rather than sets, because
// a merged primitive passes here once for each of its meshes.
void TGltfWriter::EndPrimitive() {
    if (!InPrimitive) return;
    InPrimitive = false;
    Primitives.back().IndexCount += 3 * PrimitiveTriangles;
    TriangleTotal += PrimitiveTriangles;
    PrimitiveTriangles = 0;
}

// Harmless to call twice, as InSector is cleared; OpenSector and Finish both rely on that.
void TGltfWriter::EndSector() {
    if (!InSector) return;
    EndPrimitive();
    InSector = false;
    gltf::TSectorRecord& sector = Sectors.back();
    // Primitives without triangles are dropped; a sector left without any shows its vertices
    // as points, so that every vertex of the world is in the file.
    auto first = Primitives.begin() + sector.FirstPrimitive;
    Primitives.erase(std::remove_if(first, Primitives.end(),
                                    [](const gltf::TPrimitiveRecord& p) { return p.IndexCount == 0; }),
                     Primitives.end());
    sector.PrimitiveCount = static_cast<std::uint32_t>(Primitives.size() - sector.FirstPrimitive);
    if (sector.PrimitiveCount == 0) {
        Primitives.push_back({});
        sector.PrimitiveCount = 1;
    }
    // An odd number of narrow triangles leaves the buffer off by two: one triangle is 6 bytes, so
    // two zeros follow.
    PadBinary();
}

// The order matters: the last sector is closed, images add their bytes and fill in their records,
// and only then are Written and the records final for the document.
void TGltfWriter::Finish(const std::string& generator) {
    EndSector();
    Generator = generator;
    // Reached when no sector had vertices; the counts are known by now, so nothing is guessed.
    // Images may still follow the room.
    if (Settings.Container == TGltfContainer::Binary && Reserved == 0)
        Reserve(Sectors.size(), Materials.size());
    std::vector<std::size_t> imageOf;
    std::vector<gltf::TImageRecord> images =
        gltf::ImagesOfMaterials(Materials, Settings.DictionaryImages, imageOf);
    TakeImages(images);
    gltf::TDocumentParts parts;
    parts.Generator = Generator;
    parts.Sectors = Sectors;
    parts.Primitives = Primitives;
    parts.Materials = Materials;
    parts.Images = images;
    parts.ImageOf = imageOf;
    parts.BufferBytes = Written;
    parts.NamesBuffer = Settings.Container == TGltfContainer::Separate;
    parts.BufferName = BufferName;
    parts.ImageExtension = Settings.ImageExtension;
    parts.Unlit = Settings.Unlit;
    std::string json;
    json.reserve(JsonBytesFixed + Sectors.size() * JsonBytesPerSector);
    gltf::WriteDocument(json, parts);
    // Closed before WriteBinaryContainer, which opens the same file again by its path.
    Buffer.Close();
    if (Settings.Container == TGltfContainer::Separate) {
        Json.Append(json);
        Json.Close();
    } else {
        WriteBinaryContainer(json);
    }
}

// Fills the room at the front of the finished .glb. If the JSON does not fit, the binary data is
// first moved up within the file.
void TGltfWriter::WriteBinaryContainer(const std::string& json) {
    const std::uint64_t needed =
        GlbHeaderBytes + ChunkHeaderBytes + ((json.size() + 3) & ~std::uint64_t{3}) + ChunkHeaderBytes;
    platform::TFileStatus status;
    const platform::TFileHandle file = platform::OpenForWriting(BufferPath, status, true);
    struct TCloser {
        platform::TFileHandle File;
        ~TCloser() {
            if (File != platform::NoFile) platform::CloseQuietly(File);
        }
    } closer{file};
    std::uint64_t reserved = Reserved;
    if (needed > reserved) {
        // The document outgrew its room: the buffer moves up, last block first.
        const std::uint64_t shift = (needed - reserved + 0xFFF) & ~std::uint64_t{0xFFF};
        platform::TFileStatus readStatus;
        const platform::TFileHandle input = platform::OpenForReading(BufferPath, readStatus);
        TCloser inputCloser{input};
        std::vector<char> block(1 << 20);
        std::uint64_t end = reserved + Written;
        // From the end down, because the old and new places overlap: each block is read whole
        // before it is written, and what it overwrites past its own bytes has already been moved.
        while (end > reserved) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - reserved, block.size()));
            const std::uint64_t begin = end - count;
            std::size_t got = 0;
            while (got < count) {
                std::size_t read = 0;
                try {
                    read = platform::ReadAt(input, block.data() + got, count - got, begin + got);
                } catch (const TRunError& error) {
                    throw error.At(BufferPath);
                }
                // The file ended before the bytes counted in Written; without this the loop would
                // never finish.
                if (read == 0) RaiseSystemError(EIO, BufferPath);
                got += read;
            }
            platform::WriteAllAt(file, block.data(), count, begin + shift, BufferPath);
            end = begin;
        }
        reserved += shift;
    }
    if (reserved + Written > MaxGlbBytes)
        throw TRunError(TRunErrorKind::Unsupported,
                        "the level needs " + std::to_string(reserved + Written) +
                            " bytes as one .glb, more than its 4 GiB limit; write .gltf instead",
                        0, BufferPath);
    // Without binary data there is no binary chunk: the JSON chunk takes its header's room.
    const std::uint64_t jsonChunk = reserved - GlbHeaderBytes - (Written > 0 ? 2 : 1) * ChunkHeaderBytes;
    // Header, JSON, the spaces of the room it leaves, and the binary chunk's header, written in
    // place of the room; the spaces go in pieces, so the room is never held in memory.
    std::string head;
    AppendUInt32(head, GlbMagic);
    AppendUInt32(head, 2);
    AppendUInt32(head, static_cast<std::uint32_t>(reserved + Written));
    AppendUInt32(head, static_cast<std::uint32_t>(jsonChunk));
    AppendUInt32(head, ChunkJson);
    platform::WriteAllAt(file, head.data(), head.size(), 0, BufferPath);
    std::uint64_t at = head.size();
    platform::WriteAllAt(file, json.data(), json.size(), at, BufferPath);
    at += json.size();
    const std::string spaces(1 << 16, ' ');
    // Cannot go below zero: the room is at least the size needed for this JSON and its headers.
    for (std::uint64_t left = jsonChunk - json.size(); left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, spaces.size()));
        platform::WriteAllAt(file, spaces.data(), count, at, BufferPath);
        at += count;
        left -= count;
    }
    // Here at is reserved - 8, so this header ends exactly where the data begins.
    if (Written > 0) {
        std::string binary;
        AppendUInt32(binary, static_cast<std::uint32_t>(Written));
        AppendUInt32(binary, ChunkBin);
        platform::WriteAllAt(file, binary.data(), binary.size(), at, BufferPath);
    }
    // Given up before closing, so that a Close that throws is not followed by a second close of
    // the same handle.
    closer.File = platform::NoFile;
    platform::Close(file, BufferPath);
}

}  // namespace vantris
