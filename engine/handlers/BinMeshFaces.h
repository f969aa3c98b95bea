#pragma once
// A Bin Mesh chunk: for every mesh, its material, and the latest sector's triangles whose corners
// all occur among the mesh's indices, handed to the output a run at a time.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

void ProcessBinMesh(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                    const TConversionOptions& options);

}  // namespace vantris
