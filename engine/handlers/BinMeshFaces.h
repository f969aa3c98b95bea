#pragma once
// A Bin Mesh chunk: for every mesh, its material-use line, an optional group line, and the face
// lines of the latest sector's triangles whose corners all occur among the mesh's indices.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/obj/ObjWriter.h"
#include "stream/SourceReader.h"

namespace vantris {

void ProcessBinMesh(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                    const TConversionOptions& options);

}  // namespace vantris
