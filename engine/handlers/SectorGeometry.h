#pragma once
// A world sector's Struct: its vertex blocks handed to the output a run at a time, and the
// triangle list kept for the Bin Mesh that follows.
#include <vector>

#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/SectorOutput.h"
#include "stream/SectorLayout.h"
#include "stream/SourceReader.h"

namespace vantris {

// Reads the sector Struct of `chunkSize` bytes at the reader's position in `layout`, which the
// reading decided. A world without texture coordinates still gets texture coordinates (0, 0) per
// vertex, so that every face keeps its form.
void ProcessSectorStruct(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                         const TSectorLayout& layout, std::uint32_t chunkSize);

// Reads one record per entry of `triangles` into it: the material word and the three corners.
void ReadTriangleRecords(TSourceReader& reader, std::vector<TSectorTriangle>& triangles, bool materialLast);

}  // namespace vantris
