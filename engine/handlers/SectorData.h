#pragma once
// A sector Struct decoded whole: the arrays a binary output copies, and the triangle list kept
// for the Bin Mesh that follows. One sector at a time; the arrays are reused from sector to sector.
#include <cstdint>
#include <vector>

#include "handlers/ConversionState.h"
#include "stream/SectorLayout.h"
#include "stream/SourceReader.h"

namespace vantris {

struct TSectorData {
    std::int32_t VertexCount = 0;
    std::int32_t TriangleCount = 0;            // as the Struct says
    std::vector<float> Positions;              // x, y, z per vertex
    std::vector<std::uint32_t> PackedNormals;  // empty without normals
    std::vector<std::uint8_t> Colours;         // R, G, B, A per vertex; empty without colours
    std::vector<float> TexCoords;              // u, v per vertex; empty without texture coordinates
    std::vector<float> ExtraTexCoords;         // the second set; empty without one
};

// Reads the sector Struct of `chunkSize` bytes at the reader's position in `layout`: the arrays
// into `sector`, the triangles into the state's scratch for the Bin Mesh, and the run's counts.
// Fails as the text output's reading does: a negative vertex count or a triangle list out of
// range is a range check error, and a Struct cut short a read beyond the end.
void DecodeSectorStruct(TSourceReader& reader, TConversionState& state, const TSectorLayout& layout,
                        std::uint32_t chunkSize, TSectorData& sector);

}  // namespace vantris
