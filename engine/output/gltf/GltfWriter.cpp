#include "output/gltf/GltfWriter.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "RunError.h"
#include "output/gltf/GltfJson.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "stream/SourceReader.h"

namespace vantris {

namespace {

// The game's colour bytes are display values: the screen showed texel x colour / 255, both as
// stored, without conversion. A glTF viewer decodes the texture from sRGB to linear, multiplies
// by COLOR_0 and the base colour factor, and encodes the result to sRGB again; with the sRGB
// decoding of each colour byte (IEC 61966-2-1) that product shows what the game showed (exactly
// for an untextured or white texel; for other texels within the curve's departure from a pure
// power). Each entry is round(65535 * decoded(byte / 255)), as unsigned 16-bit normalized values
// keep the dark end that 8 bits of linear light would band. A table rather than pow(): every
// system writes the same bytes.
constexpr std::array<std::uint16_t, 256> LinearOfSrgbByte{
    0,     20,    40,    60,    80,    99,    119,   139,   159,   179,   199,   219,   241,   264,   288,
    313,   340,   367,   396,   427,   458,   491,   526,   562,   599,   637,   677,   718,   761,   805,
    851,   898,   947,   997,   1048,  1101,  1156,  1212,  1270,  1330,  1391,  1453,  1517,  1583,  1651,
    1720,  1790,  1863,  1937,  2013,  2090,  2170,  2250,  2333,  2418,  2504,  2592,  2681,  2773,  2866,
    2961,  3058,  3157,  3258,  3360,  3464,  3570,  3678,  3788,  3900,  4014,  4129,  4247,  4366,  4488,
    4611,  4736,  4864,  4993,  5124,  5257,  5392,  5530,  5669,  5810,  5953,  6099,  6246,  6395,  6547,
    6700,  6856,  7014,  7174,  7335,  7500,  7666,  7834,  8004,  8177,  8352,  8528,  8708,  8889,  9072,
    9258,  9445,  9635,  9828,  10022, 10219, 10417, 10619, 10822, 11028, 11235, 11446, 11658, 11873, 12090,
    12309, 12530, 12754, 12980, 13209, 13440, 13673, 13909, 14146, 14387, 14629, 14874, 15122, 15371, 15623,
    15878, 16135, 16394, 16656, 16920, 17187, 17456, 17727, 18001, 18277, 18556, 18837, 19121, 19407, 19696,
    19987, 20281, 20577, 20876, 21177, 21481, 21787, 22096, 22407, 22721, 23038, 23357, 23678, 24002, 24329,
    24658, 24990, 25325, 25662, 26001, 26344, 26688, 27036, 27386, 27739, 28094, 28452, 28813, 29176, 29542,
    29911, 30282, 30656, 31033, 31412, 31794, 32179, 32567, 32957, 33350, 33745, 34143, 34544, 34948, 35355,
    35764, 36176, 36591, 37008, 37429, 37852, 38278, 38706, 39138, 39572, 40009, 40449, 40891, 41337, 41785,
    42236, 42690, 43147, 43606, 44069, 44534, 45002, 45473, 45947, 46423, 46903, 47385, 47871, 48359, 48850,
    49344, 49841, 50341, 50844, 51349, 51858, 52369, 52884, 53401, 53921, 54445, 54971, 55500, 56032, 56567,
    57105, 57646, 58190, 58737, 59287, 59840, 60396, 60955, 61517, 62082, 62650, 63221, 63795, 64372, 64952,
    65535,
};

constexpr std::uint32_t GlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t ChunkJson = 0x4E4F534A;
constexpr std::uint32_t ChunkBin = 0x004E4942;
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
constexpr std::uint64_t PrimitivesPerSectorGuess = 4;

// glTF's sampler values.
constexpr int Nearest = 9728, Linear = 9729, NearestMipmapNearest = 9984, LinearMipmapNearest = 9985,
              NearestMipmapLinear = 9986, LinearMipmapLinear = 9987;
constexpr int Repeat = 10497, MirroredRepeat = 33648, ClampToEdge = 33071;

struct TSampler {
    int Mag = 0, Min = 0, WrapS = 0, WrapT = 0;  // 0: not given
    bool operator==(const TSampler&) const = default;
};

// The filter modes and addressing of the file (1 nearest, 2 linear, 3 mip nearest, 4 mip
// linear, 5 linear mip nearest, 6 linear mip linear; 1 wrap, 2 mirror, 3 clamp, 4 border, which
// glTF lacks and clamp comes nearest to).
TSampler SamplerOf(std::uint32_t flags) {
    TSampler sampler;
    switch (flags & 0xFF) {
        case 1:
            sampler = {Nearest, Nearest};
            break;
        case 2:
            sampler = {Linear, Linear};
            break;
        case 3:
            sampler = {Nearest, NearestMipmapNearest};
            break;
        case 4:
            sampler = {Nearest, NearestMipmapLinear};
            break;
        case 5:
            sampler = {Linear, LinearMipmapNearest};
            break;
        case 6:
            sampler = {Linear, LinearMipmapLinear};
            break;
        default:
            break;
    }
    const auto wrap = [](std::uint32_t addressing) {
        switch (addressing) {
            case 1:
                return Repeat;
            case 2:
                return MirroredRepeat;
            case 3:
            case 4:
                return ClampToEdge;
            default:
                return 0;
        }
    };
    sampler.WrapS = wrap((flags >> 8) & 0xF);
    sampler.WrapT = wrap((flags >> 12) & 0xF);
    return sampler;
}

// The world's material decides each of filter, u and v addressing; the dictionary's value stands
// only where the material gives none (0).
std::uint32_t SamplingOf(std::uint32_t material, std::uint32_t dictionary) {
    std::uint32_t flags = 0;
    for (const std::uint32_t field : {0xFFu, 0xF00u, 0xF000u})
        flags |= (material & field) != 0 ? material & field : dictionary & field;
    return flags;
}

}  // namespace

void AppendAlphaMode(std::string& out, std::uint8_t materialAlpha, textures::TAlphaKind imageAlpha) {
    // The base colour's alpha is the material's times the texel's: either below one blends, but a
    // cut-out image alone (alpha 0 or 255 only) under an opaque material is cut at the default 0.5.
    if (materialAlpha < 255 || imageAlpha == textures::TAlphaKind::Graded)
        out += ",\"alphaMode\":\"BLEND\"";
    else if (imageAlpha == textures::TAlphaKind::Cutout)
        out += ",\"alphaMode\":\"MASK\"";
}

namespace {

void AppendUInt32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendAccessor(std::string& out, std::size_t view, int componentType, std::uint32_t count,
                    const char* type, bool normalized = false) {
    out += "{\"bufferView\":";
    gltf::AppendNumber(out, view);
    out += ",\"componentType\":";
    gltf::AppendNumber(out, static_cast<std::uint64_t>(componentType));
    if (normalized) out += ",\"normalized\":true";
    out += ",\"count\":";
    gltf::AppendNumber(out, count);
    out += ",\"type\":\"";
    out += type;
    out += "\"}";
}

}  // namespace

std::uint16_t LinearColourChannel(std::uint8_t srgb) { return LinearOfSrgbByte[srgb]; }

void UnpackNormal(std::uint32_t packed, float out[3]) {
    const float x = static_cast<float>(static_cast<std::int8_t>(packed & 0xFF));
    const float y = static_cast<float>(static_cast<std::int8_t>((packed >> 8) & 0xFF));
    const float z = static_cast<float>(static_cast<std::int8_t>((packed >> 16) & 0xFF));
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) {
        out[0] = 0, out[1] = 1, out[2] = 0;
        return;
    }
    out[0] = x / length, out[1] = y / length, out[2] = z / length;
}

TGltfWriter::TGltfWriter() = default;

TGltfWriter::~TGltfWriter() = default;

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
        Json.Create(documentPath, {source});
        Buffer.Create(bufferPath, {source, Json.Identity()});
    }
}

void TGltfWriter::Reserve(std::uint64_t sectors, std::uint64_t materials) {
    if (Settings.Container != TGltfContainer::Binary || Reserved != 0) return;
    const std::uint64_t json =
        JsonBytesFixed + materials * JsonBytesPerMaterial +
        sectors * (JsonBytesPerSector + PrimitivesPerSectorGuess * JsonBytesPerPrimitive);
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

void TGltfWriter::AppendBinary(const void* data, std::size_t count) {
    if (Settings.Container == TGltfContainer::Binary && Reserved == 0) Reserve(64, ExpectedMaterials);
    Buffer.Append(std::string_view(static_cast<const char*>(data), count));
    Written += count;
}

void TGltfWriter::PadBinary() {
    static constexpr char Zeros[4] = {0, 0, 0, 0};
    if (Written % 4 != 0) AppendBinary(Zeros, 4 - Written % 4);
}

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

void TGltfWriter::OpenSector(std::uint32_t number, std::uint32_t vertexCount) {
    EndSector();
    SectorVertices = 0;
    Streaming = {};
    if (vertexCount == 0) return;
    if (Settings.Container == TGltfContainer::Binary && Reserved == 0) {
        // The file's bytes for a sector like this one: positions, colours and a texture set, about
        // two triangles a vertex (8 bytes each) and a list's three mesh indices for each (4 each).
        const std::uint64_t perVertex = 12 + 4 + 8 + 16 + 24;
        Reserve(Settings.SourceBytes / (perVertex * vertexCount) * 3 / 2 + 16, ExpectedMaterials);
    }
    PadBinary();
    Streaming.Record.Number = number;
    Streaming.Record.VertexCount = vertexCount;
    Streaming.Record.VertexOffset = Written;
    for (int axis = 0; axis < 3; ++axis) Streaming.Low[axis] = INFINITY, Streaming.High[axis] = -INFINITY;
    Streaming.Active = true;
}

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

void TGltfWriter::SectorPositions(const char* records, std::size_t count) {
    if (!Streaming.Active) return;
    float* low = Streaming.Low;
    float* high = Streaming.High;
    const float scale = Settings.Scale;
    StreamValues(records, count, 12, 12, [&](const char* in, std::size_t n, char* out) {
        // Bounds in locals, axis by axis, so that the loop keeps them in registers.
        float lowX = low[0], lowY = low[1], lowZ = low[2];
        float highX = high[0], highY = high[1], highZ = high[2];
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
    Streaming.Positions += count;
}

void TGltfWriter::RaiseNotFinite(const char* what, std::size_t vertex, const float* values, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ", ";
        text += std::isnan(values[i])   ? "NaN"
                : std::isinf(values[i]) ? (values[i] < 0 ? "-inf" : "inf")
                                        : std::to_string(values[i]);
    }
    throw TRunError("sector " + std::to_string(Streaming.Record.Number) + ", vertex " +
                    std::to_string(vertex) + ": the " + what + " (" + text +
                    ") is not a finite number, which glTF cannot hold");
}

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

void TGltfWriter::CloseSectorVertices(const std::uint8_t* colours) {
    if (!Streaming.Active) return;
    Streaming.Active = false;
    TSectorRecord record = Streaming.Record;
    const std::uint32_t count = record.VertexCount;
    // Every position is finite (SectorPositions): bounds are those of the values written. Left
    // unset only for a sector cut short before its positions, whose vertices the file then lacks.
    for (int axis = 0; axis < 3; ++axis) {
        record.Min[axis] = std::isfinite(Streaming.Low[axis]) ? Streaming.Low[axis] : 0;
        record.Max[axis] = std::isfinite(Streaming.High[axis]) ? Streaming.High[axis] : 0;
    }
    record.Normals = Streaming.Normals == count;
    record.TexCoordSets = Streaming.TexCoords[0] == count ? (Streaming.TexCoords[1] == count ? 2 : 1) : 0;
    if (colours) {
        record.Colours = true;
        // Alpha is coverage, not light: scaled, not decoded.
        StreamValues(reinterpret_cast<const char*>(colours), count, 4, 8,
                     [&](const char* in, std::size_t n, char* out) {
                         for (std::size_t i = 0; i < n; ++i) {
                             const auto* rgba = reinterpret_cast<const std::uint8_t*>(in + 4 * i);
                             const std::uint16_t linear[4] = {
                                 LinearOfSrgbByte[rgba[0]], LinearOfSrgbByte[rgba[1]],
                                 LinearOfSrgbByte[rgba[2]], static_cast<std::uint16_t>(rgba[3] * 257)};
                             std::memcpy(out + 8 * i, linear, 8);
                         }
                     });
    }
    record.WideIndices = count > 0xFFFF;  // 65535 is the restart value of 16-bit indices
    record.IndexOffset = Written;
    record.FirstPrimitive = static_cast<std::uint32_t>(Primitives.size());
    Sectors.push_back(record);
    InSector = true;
    SectorVertices = count;
    WideIndices = record.WideIndices;
}

void TGltfWriter::BeginPrimitive(std::int32_t material) {
    if (!InSector) return;
    EndPrimitive();
    TSectorRecord& sector = Sectors.back();
    // The meshes of one material that follow one another make one primitive.
    if (sector.PrimitiveCount > 0 && Primitives.back().Material == material) {
        InPrimitive = true;
        PrimitiveTriangles = 0;
        return;
    }
    TPrimitiveRecord primitive;
    primitive.Material = material;
    primitive.IndexOffset = Written;
    Primitives.push_back(primitive);
    ++sector.PrimitiveCount;
    InPrimitive = true;
    PrimitiveTriangles = 0;
}

void TGltfWriter::EndPrimitive() {
    if (!InPrimitive) return;
    InPrimitive = false;
    Primitives.back().IndexCount += 3 * PrimitiveTriangles;
    TriangleTotal += PrimitiveTriangles;
    PrimitiveTriangles = 0;
}

void TGltfWriter::EndSector() {
    if (!InSector) return;
    EndPrimitive();
    InSector = false;
    TSectorRecord& sector = Sectors.back();
    // Primitives without triangles are dropped; a sector left without any shows its vertices
    // as points, so that every vertex of the world is in the file.
    auto first = Primitives.begin() + sector.FirstPrimitive;
    Primitives.erase(
        std::remove_if(first, Primitives.end(), [](const TPrimitiveRecord& p) { return p.IndexCount == 0; }),
        Primitives.end());
    sector.PrimitiveCount = static_cast<std::uint32_t>(Primitives.size() - sector.FirstPrimitive);
    if (sector.PrimitiveCount == 0) {
        Primitives.push_back({});
        sector.PrimitiveCount = 1;
    }
    PadBinary();
}

// Shown where an image to embed is found nowhere: 8 by 8 pixels, magenta and black squares, the
// colours 3D tools give a missing image; the file stays whole and the gap visible.
constexpr char StandInPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08"
    "\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xf0\x1f"
    "\x8e\x18\x90\x01\x15\x25\x68\x64\x2c\xb2\x04\x00\xe9\x30\x3f\xc1\xbc\xab\xa8\x77\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82";

void TGltfWriter::EmbedImages(std::vector<TImageRecord>& images) {
    std::uint64_t standIn = 0;  // offset of the stand-in's bytes, once written
    for (TImageRecord& image : images) {
        ImageWarned = false;
        if (!image.FromDictionary) {
            // Images come from the folders' own files only: a texture name that leads out of them
            // ("../../x") or to a device is never looked for.
            const std::string file = image.TextureName + Settings.ImageExtension;
            const bool leadsElsewhere = file.empty() || file == "." || file == ".." ||
                                        file.find_first_of(platform::NameEnds) != std::string::npos;
            if (leadsElsewhere || platform::IsDeviceName(file)) {
                ImageWarned = true;
                if (Settings.Warning)
                    Settings.Warning("the texture \"" + image.TextureName + "\" names " +
                                     (leadsElsewhere ? "a file outside the target's and the source's folders"
                                                     : "a device on Windows") +
                                     ": no image is embedded for it");
            } else {
                for (const std::string& folder : Settings.ImageFolders)
                    if (EmbedFile(folder + file, image, image.TextureName)) break;
            }
        }
        if (image.Length > 0) continue;
        if (standIn == 0) {
            PadBinary();
            standIn = Written + 1;
            AppendBinary(StandInPng, sizeof StandInPng - 1);
        }
        image.Offset = standIn - 1;
        image.Length = sizeof StandInPng - 1;
        image.Jpeg = false;
        image.StandIn = true;
        // A texture already warned of, with its reason, is not named again.
        if (!ImageWarned) MissingImages.push_back(image.TextureName);
    }
    PadBinary();
}

bool TGltfWriter::EmbedFile(const std::string& path, TImageRecord& image, const std::string& name) {
    platform::TFileStatus status;
    platform::TFileHandle file = platform::NoFile;
    const auto warn = [&](const std::string& why) {
        if (!name.empty()) ImageWarned = true;
        if (!name.empty() && Settings.Warning)
            Settings.Warning("the image " + path + " for the texture \"" + name + "\" " + why +
                             ": it is not embedded");
    };
    try {
        file = platform::OpenForReading(path, status);
    } catch (const TRunError& error) {
        if (platform::KindOfPath(path) != platform::TFileKind::Missing)
            warn("cannot be read (" + std::string(error.what()) + ")");
        return false;
    }
    struct TCloser {
        platform::TFileHandle File;
        ~TCloser() { platform::CloseQuietly(File); }
    } closer{file};
    // A named pipe or a device would hold the run or give what it pleases: never read.
    if (!status.IsRegularFile) {
        warn("is not a regular file");
        return false;
    }
    // Only what the format knows: PNG and JPEG, told by their first bytes.
    unsigned char magic[8] = {};
    const std::size_t got = platform::ReadAt(file, magic, sizeof magic, 0);
    const bool png = got == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool jpeg = got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    if (!png && !jpeg) return false;
    PadBinary();
    image.Offset = Written;
    image.Jpeg = jpeg;
    // A block at a time: an image is never held whole.
    std::vector<char> block(1 << 16);
    std::uint64_t at = 0;
    for (;;) {
        const std::size_t read = platform::ReadAt(file, block.data(), block.size(), at);
        if (read == 0) break;
        AppendBinary(block.data(), read);
        at += read;
    }
    image.Length = at;
    return true;
}

std::string TGltfWriter::Document(const std::vector<TImageRecord>& images,
                                  const std::vector<std::size_t>& imageOf, std::size_t& twins) const {
    using namespace gltf;
    std::string out;
    out.reserve(JsonBytesFixed + Sectors.size() * JsonBytesPerSector);
    out += "{\"asset\":{\"version\":\"2.0\",\"generator\":";
    AppendString(out, Generator);
    out += "}";
    if (Settings.Unlit && !Materials.empty()) out += ",\"extensionsUsed\":[\"KHR_materials_unlit\"]";

    // Samplers, images and textures, each once however many materials share it.
    std::vector<TSampler> samplers;
    std::vector<std::pair<std::size_t, std::size_t>> textures;  // image, sampler
    std::vector<std::int64_t> textureOf(Materials.size(), -1);
    for (std::size_t m = 0; m < Materials.size(); ++m) {
        const TGltfMaterial& material = Materials[m];
        if (material.TextureName.empty()) continue;
        const std::size_t image = imageOf[m];
        const TSampler sampler = SamplerOf(SamplingOf(material.TextureFlags, images[image].SamplingFlags));
        auto s = std::find(samplers.begin(), samplers.end(), sampler);
        if (s == samplers.end()) s = samplers.insert(samplers.end(), sampler);
        const std::pair<std::size_t, std::size_t> texture{image,
                                                          static_cast<std::size_t>(s - samplers.begin())};
        auto t = std::find(textures.begin(), textures.end(), texture);
        if (t == textures.end()) t = textures.insert(textures.end(), texture);
        textureOf[m] = t - textures.begin();
    }

    // A textured material on a sector without texture coordinates takes a twin without the texture.
    std::vector<std::int64_t> twinOf(Materials.size(), -1);
    std::vector<std::size_t> twinSources;
    for (const TSectorRecord& sector : Sectors) {
        if (sector.TexCoordSets > 0) continue;
        for (std::uint32_t p = 0; p < sector.PrimitiveCount; ++p) {
            const std::int32_t m = Primitives[sector.FirstPrimitive + p].Material;
            if (m < 0 || static_cast<std::size_t>(m) >= Materials.size()) continue;
            if (textureOf[static_cast<std::size_t>(m)] < 0 || twinOf[static_cast<std::size_t>(m)] >= 0)
                continue;
            twinOf[static_cast<std::size_t>(m)] =
                static_cast<std::int64_t>(Materials.size() + twinSources.size());
            twinSources.push_back(static_cast<std::size_t>(m));
        }
    }
    twins = twinSources.size();

    std::string accessors = "\"accessors\":[";
    std::string views = "\"bufferViews\":[";
    std::string meshes = "\"meshes\":[";
    std::string nodes = "\"nodes\":[";
    std::string sceneNodes;
    std::size_t viewCount = 0, accessorCount = 0, meshCount = 0;
    const auto addView = [&](std::uint64_t offset, std::uint64_t length, int target) {
        if (viewCount > 0) views += ',';
        views += "{\"buffer\":0,\"byteOffset\":";
        AppendNumber(views, offset);
        views += ",\"byteLength\":";
        AppendNumber(views, length);
        if (target != 0) {
            views += ",\"target\":";
            AppendNumber(views, static_cast<std::uint64_t>(target));
        }
        views += '}';
        return viewCount++;
    };
    const auto addAccessor = [&](std::size_t view, int componentType, std::uint32_t count, const char* type,
                                 bool normalized) {
        if (accessorCount > 0) accessors += ',';
        AppendAccessor(accessors, view, componentType, count, type, normalized);
        return accessorCount++;
    };
    constexpr int ArrayBuffer = 34962, ElementArrayBuffer = 34963;
    for (const TSectorRecord& sector : Sectors) {
        const std::uint64_t v = sector.VertexCount;
        std::uint64_t at = sector.VertexOffset;
        // POSITION, with the bounds the format requires.
        const std::size_t position = accessorCount;
        {
            const std::size_t view = addView(at, 12 * v, ArrayBuffer);
            at += 12 * v;
            if (accessorCount > 0) accessors += ',';
            accessors += "{\"bufferView\":";
            AppendNumber(accessors, view);
            accessors += ",\"componentType\":5126,\"count\":";
            AppendNumber(accessors, v);
            accessors += ",\"type\":\"VEC3\",\"min\":[";
            for (int a = 0; a < 3; ++a) {
                if (a) accessors += ',';
                AppendFloat(accessors, sector.Min[a]);
            }
            accessors += "],\"max\":[";
            for (int a = 0; a < 3; ++a) {
                if (a) accessors += ',';
                AppendFloat(accessors, sector.Max[a]);
            }
            accessors += "]}";
            ++accessorCount;
        }
        std::string attributes = "{\"POSITION\":";
        AppendNumber(attributes, position);
        const auto attribute = [&](const char* name, std::uint64_t bytesPerVertex, int componentType,
                                   const char* type, bool normalized) {
            const std::size_t view = addView(at, bytesPerVertex * v, ArrayBuffer);
            at += bytesPerVertex * v;
            attributes += ",\"";
            attributes += name;
            attributes += "\":";
            AppendNumber(attributes, addAccessor(view, componentType, sector.VertexCount, type, normalized));
        };
        if (sector.Normals) attribute("NORMAL", 12, 5126, "VEC3", false);
        if (sector.TexCoordSets >= 1) attribute("TEXCOORD_0", 8, 5126, "VEC2", false);
        if (sector.TexCoordSets >= 2) attribute("TEXCOORD_1", 8, 5126, "VEC2", false);
        if (sector.Colours) attribute("COLOR_0", 8, 5123, "VEC4", true);
        attributes += '}';

        const std::uint64_t indexBytes = sector.WideIndices ? 4 : 2;
        std::uint64_t indexEnd = sector.IndexOffset;
        for (std::uint32_t p = 0; p < sector.PrimitiveCount; ++p) {
            const TPrimitiveRecord& primitive = Primitives[sector.FirstPrimitive + p];
            indexEnd = std::max(indexEnd, primitive.IndexOffset + indexBytes * primitive.IndexCount);
        }
        std::size_t indexView = 0;
        if (indexEnd > sector.IndexOffset)
            indexView = addView(sector.IndexOffset, indexEnd - sector.IndexOffset, ElementArrayBuffer);

        if (meshCount > 0) meshes += ',', nodes += ',', sceneNodes += ',';
        const std::string name = "sector " + std::to_string(sector.Number);
        meshes += "{\"name\":";
        AppendString(meshes, name);
        meshes += ",\"primitives\":[";
        for (std::uint32_t p = 0; p < sector.PrimitiveCount; ++p) {
            const TPrimitiveRecord& primitive = Primitives[sector.FirstPrimitive + p];
            if (p) meshes += ',';
            meshes += "{\"attributes\":";
            meshes += attributes;
            if (primitive.IndexCount == 0) {
                meshes += ",\"mode\":0}";  // the vertices alone
                continue;
            }
            if (primitive.Material >= 0 && static_cast<std::size_t>(primitive.Material) < Materials.size()) {
                const auto m = static_cast<std::size_t>(primitive.Material);
                meshes += ",\"material\":";
                AppendNumber(meshes, sector.TexCoordSets == 0 && twinOf[m] >= 0
                                         ? static_cast<std::size_t>(twinOf[m])
                                         : m);
            }
            // The offset within the sector's index view.
            if (accessorCount > 0) accessors += ',';
            accessors += "{\"bufferView\":";
            AppendNumber(accessors, indexView);
            if (primitive.IndexOffset != sector.IndexOffset) {
                accessors += ",\"byteOffset\":";
                AppendNumber(accessors, primitive.IndexOffset - sector.IndexOffset);
            }
            accessors += sector.WideIndices ? ",\"componentType\":5125,\"count\":"
                                            : ",\"componentType\":5123,\"count\":";
            AppendNumber(accessors, primitive.IndexCount);
            accessors += ",\"type\":\"SCALAR\"}";
            meshes += ",\"indices\":";
            AppendNumber(meshes, accessorCount++);
            meshes += '}';
        }
        meshes += "]}";
        nodes += "{\"name\":";
        AppendString(nodes, name);
        nodes += ",\"mesh\":";
        AppendNumber(nodes, meshCount);
        nodes += '}';
        AppendNumber(sceneNodes, meshCount);
        ++meshCount;
    }
    std::vector<std::size_t> imageViews(images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
        if (images[i].Length > 0) imageViews[i] = addView(images[i].Offset, images[i].Length, 0);

    out += ",\"scene\":0,\"scenes\":[{\"name\":\"World\",\"nodes\":[";
    out += sceneNodes;
    out += "]}]";
    if (meshCount > 0) {
        // Each part is freed once it is in the document: the JSON is held about once, not twice.
        out += ',';
        out += nodes;
        std::string().swap(nodes);
        out += "],";
        out += meshes;
        std::string().swap(meshes);
        out += ']';
    }

    // Materials: named after their texture; the material colour as the base colour factor
    // (decoded as the prelit colours are); not metallic; opaque unless a dictionary's image has
    // alpha; drawn from both sides, as the world says nothing of the side a triangle faces.
    const std::size_t materialCount = Materials.size() + twinSources.size();
    if (materialCount > 0) {
        out += ",\"materials\":[";
        for (std::size_t i = 0; i < materialCount; ++i) {
            const bool twin = i >= Materials.size();
            const std::size_t m = twin ? twinSources[i - Materials.size()] : i;
            const TGltfMaterial& material = Materials[m];
            if (i) out += ',';
            out += "{\"name\":";
            std::string name =
                material.TextureName.empty() ? "material " + std::to_string(m) : material.TextureName;
            if (twin) name += " (no texture coordinates)";
            AppendString(out, name);
            out += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
            for (int c = 0; c < 4; ++c) {
                if (c) out += ',';
                const float value =
                    c == 3 ? material.Colour[3] / 255.0f : LinearOfSrgbByte[material.Colour[c]] / 65535.0f;
                AppendFloat(out, value);
            }
            out += ']';
            if (!twin && textureOf[m] >= 0) {
                out += ",\"baseColorTexture\":{\"index\":";
                AppendNumber(out, static_cast<std::uint64_t>(textureOf[m]));
                out += '}';
            }
            out += ",\"metallicFactor\":0}";
            AppendAlphaMode(
                out, material.Colour[3],
                !twin && textureOf[m] >= 0 ? images[imageOf[m]].Alpha : textures::TAlphaKind::Opaque);
            if (Settings.Unlit) out += ",\"extensions\":{\"KHR_materials_unlit\":{}}";
            out += ",\"doubleSided\":true}";
        }
        out += ']';
    }
    if (!textures.empty()) {
        out += ",\"textures\":[";
        for (std::size_t t = 0; t < textures.size(); ++t) {
            if (t) out += ',';
            out += "{\"sampler\":";
            AppendNumber(out, textures[t].second);
            out += ",\"source\":";
            AppendNumber(out, textures[t].first);
            out += '}';
        }
        out += "],\"images\":[";
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (i) out += ',';
            out += "{\"name\":";
            AppendString(out, images[i].StandIn ? images[i].TextureName + " (image not found)"
                                                : images[i].TextureName);
            if (images[i].Length > 0) {
                out += ",\"bufferView\":";
                AppendNumber(out, imageViews[i]);
                out += images[i].Jpeg ? ",\"mimeType\":\"image/jpeg\"}" : ",\"mimeType\":\"image/png\"}";
            } else {
                out += ",\"uri\":";
                AppendString(
                    out, UriOf(images[i].FromDictionary ? images[i].FileName
                                                        : images[i].TextureName + Settings.ImageExtension));
                out += '}';
            }
        }
        out += "],\"samplers\":[";
        for (std::size_t s = 0; s < samplers.size(); ++s) {
            if (s) out += ',';
            out += '{';
            const TSampler& sampler = samplers[s];
            const auto field = [&](const char* key, int value) {
                if (value == 0) return;
                AppendKey(out, key);
                AppendNumber(out, static_cast<std::uint64_t>(value));
            };
            field("magFilter", sampler.Mag);
            field("minFilter", sampler.Min);
            field("wrapS", sampler.WrapS);
            field("wrapT", sampler.WrapT);
            out += '}';
        }
        out += ']';
    }
    if (accessorCount > 0) {
        out += ',';
        out += accessors;
        std::string().swap(accessors);
        out += ']';
    }
    if (viewCount > 0) {
        out += ',';
        out += views;
        std::string().swap(views);
        out += ']';
    }
    if (Written > 0) {
        out += ",\"buffers\":[{\"byteLength\":";
        AppendNumber(out, Written);
        if (Settings.Container == TGltfContainer::Separate) {
            out += ",\"uri\":";
            AppendString(out, UriOf(BufferName));
        }
        out += "}]";
    }
    out += '}';
    return out;
}

void TGltfWriter::Finish(const std::string& generator) {
    EndSector();
    Generator = generator;
    if (Settings.Container == TGltfContainer::Binary && Reserved == 0)
        Reserve(Sectors.size(), Materials.size());
    // One image per dictionary image (however its name is spelt) or per texture name otherwise.
    std::vector<TImageRecord> images;
    std::vector<std::size_t> imageOf(Materials.size(), 0);
    TGltfImageSource* const dictionaries = Settings.DictionaryImages;
    for (std::size_t m = 0; m < Materials.size(); ++m) {
        const TGltfMaterial& material = Materials[m];
        if (material.TextureName.empty()) continue;
        TGltfImageSource::TFound found;
        const bool inDictionary = dictionaries && dictionaries->Find(material.TextureName, found);
        const auto known = std::find_if(images.begin(), images.end(), [&](const TImageRecord& image) {
            return inDictionary ? image.FromDictionary && image.Key == found.Key
                                : !image.FromDictionary && image.TextureName == material.TextureName;
        });
        imageOf[m] = static_cast<std::size_t>(known - images.begin());
        if (known != images.end()) continue;
        TImageRecord image;
        image.TextureName = material.TextureName;
        if (inDictionary) {
            image.TextureName = found.Name;
            image.FromDictionary = true;
            image.Key = found.Key;
            image.FileName = found.FileName;
            image.SamplingFlags = found.SamplingFlags;
        }
        images.push_back(std::move(image));
    }
    // Dictionary images, decoded beside the geometry, one at a time into the buffer.
    for (TImageRecord& image : images) {
        if (!image.FromDictionary) continue;
        std::string png;
        image.Alpha = dictionaries->Wait(image.Key, png);
        if (Settings.EmbedImages && !png.empty() && !EmbedFile(png, image))
            throw TRunError(
                "the image decoded for the texture \"" + image.TextureName + "\" is not a PNG file", 0, png);
    }
    if (Settings.EmbedImages) EmbedImages(images);
    std::size_t twins = 0;
    std::string json = Document(images, imageOf, twins);
    if (Settings.Container == TGltfContainer::Separate) {
        Buffer.Close();
        Json.Append(json);
        Json.Close();
    } else {
        Buffer.Close();
        WriteBinaryContainer(json);
    }
}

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
                    throw TRunError(error.what(), error.ErrorNumber(), BufferPath);
                }
                if (read == 0) RaiseSystemError(EIO, BufferPath);
                got += read;
            }
            platform::WriteAllAt(file, block.data(), count, begin + shift, BufferPath);
            end = begin;
        }
        reserved += shift;
    }
    if (reserved + Written > MaxGlbBytes)
        throw TRunError("the level needs " + std::to_string(reserved + Written) +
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
    for (std::uint64_t left = jsonChunk - json.size(); left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, spaces.size()));
        platform::WriteAllAt(file, spaces.data(), count, at, BufferPath);
        at += count;
        left -= count;
    }
    if (Written > 0) {
        std::string binary;
        AppendUInt32(binary, static_cast<std::uint32_t>(Written));
        AppendUInt32(binary, ChunkBin);
        platform::WriteAllAt(file, binary.data(), binary.size(), at, BufferPath);
    }
    closer.File = platform::NoFile;
    platform::Close(file, BufferPath);
}

}  // namespace vantris
