#pragma once
// A world sector's Struct: object comment block, vertex and texture-coordinate lines as they are
// read, the smoothing line, and the triangle list kept for the Bin Mesh that follows.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/obj/ObjWriter.h"
#include "stream/SectorLayout.h"
#include "stream/SourceReader.h"

namespace vantris {

// Reads the sector in the layout the switches HasNormals and HasExtraUV name.
void ProcessSectorStruct(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                         const TConversionOptions& options);
// The same with a layout read from the file; a world without texture coordinates still gets a
// texture-coordinate line (0, 0) per vertex, so that every face line keeps its form.
void ProcessSectorStruct(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                         const TConversionOptions& options, const TSectorLayout& layout);

// Reads one record per entry of `triangles` into it: the material word and the three corners.
void ReadTriangleRecords(TSourceReader& reader, std::vector<TSectorTriangle>& triangles, bool materialLast);

}  // namespace vantris
