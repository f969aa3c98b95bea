#pragma once
// A Bin Mesh chunk: for every mesh, its material, and the latest sector's triangles whose corners
// all occur among the mesh's indices, handed to the output a run at a time. The structured reading
// hands each triangle once, under the first mesh that holds it; the window programs' reading under
// every mesh that holds it. A stop asked within the chunk (TConversionState::StopWithinChunk) ends
// it after whole runs of faces, the reader left within the chunk.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

void ProcessBinMesh(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                    const TConversionOptions& options);

}  // namespace vantris
