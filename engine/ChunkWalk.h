#pragma once
// One step of the walk over the chunk stream: read a header, then hand the payload to a handler,
// skip it, or enter it.
#include "ConversionOptions.h"
#include "ConversionState.h"
#include "ObjWriter.h"
#include "SourceReader.h"

namespace vantris {

TChunkHeader ReadChunkHeader(TSourceReader& reader);

void ProcessChunk(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                  const TConversionOptions& options);

}  // namespace vantris
