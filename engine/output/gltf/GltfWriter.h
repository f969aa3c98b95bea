#pragma once
// Writer of glTF 2.0: a level as one .glb file, or as a .gltf document with its .bin buffer.
// The binary buffer streams out sector by sector; only small records of each sector, primitive
// and material are kept, and the JSON is made from them at the end. In a .glb the JSON comes
// first, so room for it is reserved ahead of the buffer (see Reserve); when the document
// outgrows the room, the buffer is moved once to make more. The buffer and the container are
// written here (GltfWriter.cpp), the JSON by GltfDocument, the materials' look and images by
// GltfLook.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "stream/SectorTriangle.h"
#include "output/OutputFile.h"
#include "output/VertexDecoding.h"
#include "output/gltf/GltfDocument.h"
#include "output/gltf/GltfLook.h"
#include "platform/FileIdentity.h"
#include "textures/TextureImage.h"

namespace vantris {

enum class TGltfContainer {
    Binary,    // .glb: header, JSON chunk, binary chunk
    Separate,  // .gltf JSON naming its .bin buffer
};

// One sector's decoded data: arrays of VertexCount entries; null where the sector has none.
struct TGltfSector {
    std::uint32_t Number = 0;  // counted from 1 among the sector Structs of the run
    std::uint32_t VertexCount = 0;
    const float* Positions = nullptr;              // x, y, z
    const std::uint32_t* PackedNormals = nullptr;  // signed bytes x, y, z, then a pad byte
    const std::uint8_t* Colours = nullptr;         // prelit R, G, B, A
    const float* TexCoords = nullptr;              // u, v
    const float* ExtraTexCoords = nullptr;         // u, v of the second set
};

struct TGltfSettings {
    TGltfContainer Container = TGltfContainer::Binary;
    std::string ImageExtension = ".png";
    // Existing images (PNG or JPEG) go into the binary buffer instead of being named by URI;
    // they are looked for in these folders, in order.
    bool EmbedImages = false;
    std::vector<std::string> ImageFolders;
    // Told of each image left out of the buffer that was there but could not be taken.
    std::function<void(const std::string&)> Warning;
    // Images from texture dictionaries, ahead of the files above; null: none.
    TGltfImageSource* DictionaryImages = nullptr;
    // The source's length, from which the room for a .glb's JSON is guessed (see Reserve).
    std::uint64_t SourceBytes = 0;
    // Positions multiplied by this finite, positive factor.
    float Scale = 1;
    // Materials shadeless (KHR_materials_unlit): the texture times the prelit colours, as shown.
    bool Unlit = false;
};

class TGltfWriter {
public:
    TGltfWriter();
    ~TGltfWriter();
    TGltfWriter(const TGltfWriter&) = delete;
    TGltfWriter& operator=(const TGltfWriter&) = delete;

    // `documentPath` is created first (the .glb, or the .gltf), then for a .gltf `bufferPath`;
    // neither may be `source`. `bufferName` is the .bin's final name as the .gltf names it.
    void Open(const std::string& documentPath, const std::string& bufferPath, const std::string& bufferName,
              const TFileIdentity& source, const TGltfSettings& settings);
    void WriteBehind(bool on) { Buffer.WriteBehind(on); }
    // Open takes files its caller has made; see TOutputFile::OpenExistingOnly.
    void OpenExistingOnly(bool on) {
        Buffer.OpenExistingOnly(on);
        Json.OpenExistingOnly(on);
    }
    // Sizes the room kept for a .glb's JSON for this many sectors and materials; the first
    // sector calls it with a guess from its size and the source's length when no caller has (too
    // little room costs one move of the buffer, never a wrong file).
    void Reserve(std::uint64_t sectors, std::uint64_t materials);

    void SetMaterials(std::vector<TGltfMaterial> materials) { Materials = std::move(materials); }
    // A stopped run names its images as it would without dictionaries, whose images it never wrote.
    void ForgetDictionaryImages() { Settings.DictionaryImages = nullptr; }
    // Materials known so far, for the room a .glb keeps for the JSON.
    void ExpectMaterials(std::size_t count) { ExpectedMaterials = count; }

    // The sector's vertices go to the buffer at once; its primitives follow.
    void BeginSector(const TGltfSector& sector);
    // The same, streamed as the file lays the blocks out: positions, then the normals, the first
    // and the second texture set where the sector has them, each in runs of little-endian records
    // straight from the reader; then the colours (R, G, B, A bytes a vertex, or null) close the
    // vertices. A signalling NaN raises the run's error, as the text output does.
    void OpenSector(std::uint32_t number, std::uint32_t vertexCount);
    void SectorPositions(const char* records, std::size_t count);
    void SectorNormals(const char* packed, std::size_t count);
    void SectorTexCoords(int set, const char* records, std::size_t count);
    void CloseSectorVertices(const std::uint8_t* colours);
    // Triangles of one mesh: one primitive, merged with the one before when the material is the
    // same. Corners beyond the sector's vertices are left out (the count is kept).
    void BeginPrimitive(std::int32_t material);
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (!InPrimitive) return;
        if (a >= SectorVertices || b >= SectorVertices || c >= SectorVertices) {
            ++TrianglesLeftOut;
            return;
        }
        if (WideIndices) {
            const std::uint32_t corners[3] = {a, b, c};
            AppendBinary(corners, sizeof corners);
        } else {
            const std::uint16_t corners[3] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                              static_cast<std::uint16_t>(c)};
            AppendBinary(corners, sizeof corners);
        }
        ++PrimitiveTriangles;
    }

    // The triangles at `members`, as AddTriangle takes them, a run at a time.
    template <typename TTriangle>
    void AddTriangles(std::span<const TTriangle> triangles, std::span<const std::uint32_t> members) {
        if (!InPrimitive) return;
        if (WideIndices)
            AddCorners<std::uint32_t>(triangles, members);
        else
            AddCorners<std::uint16_t>(triangles, members);
    }

    // Ends the last sector, embeds the images when asked, writes the JSON and closes the files.
    // After a failure the writer is left alone: the files keep what was written, unfinished.
    void Finish(const std::string& generator);

    std::uint64_t TrianglesWritten() const { return TriangleTotal; }
    // The textures whose images --embed-textures found nowhere, each once, as the world names
    // them, but for those Settings.Warning told of already (a file refused, a name that leads
    // elsewhere); the file shows all of them with a stand-in image. Known after Finish.
    const std::vector<std::string>& ImagesNotFound() const { return MissingImages; }
    std::uint64_t TrianglesOutOfRange() const { return TrianglesLeftOut; }

private:
    void AppendBinary(const void* data, std::size_t count);
    template <typename TIndex, typename TTriangle>
    void AddCorners(std::span<const TTriangle> triangles, std::span<const std::uint32_t> members) {
        constexpr std::size_t Size = 3 * sizeof(TIndex);
        constexpr std::size_t Run = 4096;
        // In locals: the stores through the output pointer could alias the writer's fields, which
        // the loop would otherwise load again for every triangle.
        const std::uint32_t vertices = SectorVertices;
        std::uint64_t leftOut = 0;
        for (std::size_t at = 0; at < members.size(); at += Run) {
            const std::size_t run = std::min(Run, members.size() - at);
            char* out = Buffer.Reserve(run * Size);
            char* const begin = out;
            for (std::size_t k = at; k < at + run; ++k) {
                const TTriangle& t = triangles[members[k]];
                // Written always and kept when in range: no branch on the corners.
                if constexpr (std::is_same_v<TTriangle, TSectorTriangle> && sizeof(TIndex) == 2) {
                    static_assert(sizeof(TSectorTriangle) == Size);  // the three corners, as written
                    std::memcpy(out, &t, Size);
                } else {
                    const TIndex corners[3] = {static_cast<TIndex>(t.A), static_cast<TIndex>(t.B),
                                               static_cast<TIndex>(t.C)};
                    std::memcpy(out, corners, Size);
                }
                const bool inRange = (t.A < vertices) & (t.B < vertices) & (t.C < vertices);
                out += inRange ? Size : 0;
                leftOut += !inRange;
            }
            Buffer.Commit(out);
            Written += static_cast<std::uint64_t>(out - begin);
            PrimitiveTriangles += static_cast<std::uint32_t>(static_cast<std::size_t>(out - begin) / Size);
        }
        TrianglesLeftOut += leftOut;
    }
    template <typename TConvert>
    void StreamValues(const char* records, std::size_t count, std::size_t inBytes, std::size_t outBytes,
                      TConvert&& convert);
    void PadBinary();
    void EndPrimitive();
    void EndSector();
    // The images' work (in GltfLook.cpp): dictionary images waited for, and embedded with the
    // files found when asked.
    void TakeImages(std::vector<gltf::TImageRecord>& images);
    void EmbedImages(std::vector<gltf::TImageRecord>& images);
    // `name` tells the image in a warning; empty for a file the run made itself.
    bool EmbedFile(const std::string& path, gltf::TImageRecord& image, const std::string& name = {});
    // Raises the run's error for a value that has no JSON number, naming its sector and vertex.
    [[noreturn]] void RaiseNotFinite(const char* what, std::size_t vertex, const float* values,
                                     int count) const;
    void WriteBinaryContainer(const std::string& json);

    TGltfSettings Settings;
    std::string Generator;
    std::string DocumentPath;
    std::string BufferPath;
    std::string BufferName;
    TOutputFile Buffer;          // the .glb, or the .bin
    TOutputFile Json;            // the .gltf
    std::uint64_t Reserved = 0;  // bytes before the binary chunk's payload in a .glb
    std::uint64_t Written = 0;   // bytes of the binary buffer so far
    std::size_t ExpectedMaterials = 0;

    std::vector<TGltfMaterial> Materials;
    std::vector<std::string> MissingImages;
    bool ImageWarned = false;  // the image being looked for was warned of
    std::vector<gltf::TSectorRecord> Sectors;
    std::vector<gltf::TPrimitiveRecord> Primitives;
    bool InSector = false;
    bool InPrimitive = false;
    std::uint32_t SectorVertices = 0;
    bool WideIndices = false;
    std::uint32_t PrimitiveTriangles = 0;
    std::uint64_t TriangleTotal = 0;
    std::uint64_t TrianglesLeftOut = 0;
    // The sector whose vertices are being streamed.
    struct TOpenSector {
        bool Active = false;
        gltf::TSectorRecord Record;
        float Low[3] = {0, 0, 0};
        float High[3] = {0, 0, 0};
        std::uint64_t Positions = 0;
        std::uint64_t Normals = 0;
        std::uint64_t TexCoords[2] = {0, 0};
    } Streaming;
};

}  // namespace vantris
