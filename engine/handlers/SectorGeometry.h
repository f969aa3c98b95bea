#pragma once
// A world sector's Struct: object comment block, vertex and texture-coordinate lines as they are
// read, the smoothing line, and the triangle list kept for the Bin Mesh that follows.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/obj/ObjWriter.h"
#include "stream/SectorLayout.h"
#include "stream/SourceReader.h"

namespace vantris {

// Reads the sector Struct of `chunkSize` bytes at the reader's position in `layout`, which the
// reading decided. A world without texture coordinates still gets a texture-coordinate line (0, 0)
// per vertex, so that every face line keeps its form.
void ProcessSectorStruct(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                         const TConversionOptions& options, const TSectorLayout& layout,
                         std::uint32_t chunkSize);

// Reads one record per entry of `triangles` into it: the material word and the three corners.
void ReadTriangleRecords(TSourceReader& reader, std::vector<TSectorTriangle>& triangles, bool materialLast);

}  // namespace vantris
