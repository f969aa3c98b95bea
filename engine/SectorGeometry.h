#pragma once
// A world sector's Struct: object comment block, vertex and texture-coordinate lines as they are
// read, the smoothing line, and the triangle list kept for the Bin Mesh that follows.
#include "ConversionOptions.h"
#include "ConversionState.h"
#include "ObjWriter.h"
#include "SourceReader.h"

namespace vantris {

// Bytes of a sector Struct before its first position.
inline constexpr std::uint64_t SectorStructHeaderBytes = 44;

void ProcessSectorStruct(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                         const TConversionOptions& options);

}  // namespace vantris
