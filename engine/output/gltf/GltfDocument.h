#pragma once
// The glTF document: the JSON that tells what the binary buffer holds, made at the end of a run
// from the small records the writer kept of each sector, primitive, material and image.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/gltf/GltfLook.h"

namespace vantris::gltf {

// Where a sector's data lies in the buffer and what it has.
struct TSectorRecord {
    std::uint32_t Number = 0;
    std::uint32_t VertexCount = 0;
    std::uint64_t VertexOffset = 0;  // in the buffer: positions, then the other attributes
    float Min[3] = {0, 0, 0};
    float Max[3] = {0, 0, 0};
    bool Normals = false;
    bool Colours = false;
    std::uint8_t TexCoordSets = 0;
    bool WideIndices = false;
    std::uint64_t IndexOffset = 0;
    std::uint32_t FirstPrimitive = 0;
    std::uint32_t PrimitiveCount = 0;
};

struct TPrimitiveRecord {
    std::int32_t Material = -1;  // -1: the sector's vertices as points, no material
    std::uint64_t IndexOffset = 0;
    std::uint32_t IndexCount = 0;
};

// Everything the document describes.
struct TDocumentParts {
    std::string_view Generator;
    std::span<const TSectorRecord> Sectors;
    std::span<const TPrimitiveRecord> Primitives;
    std::span<const TGltfMaterial> Materials;
    std::span<const TImageRecord> Images;
    std::span<const std::size_t> ImageOf;  // each textured material's image
    std::uint64_t BufferBytes = 0;
    // A .gltf names its .bin by URI; a .glb's buffer is its own binary chunk.
    bool NamesBuffer = false;
    std::string_view BufferName;
    std::string_view ImageExtension;  // of images named after their texture
    bool Unlit = false;
};

// Appends the document's JSON to `out`.
void WriteDocument(std::string& out, const TDocumentParts& parts);

}  // namespace vantris::gltf
