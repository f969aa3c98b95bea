#pragma once
// A material's texture name, taken from the first String after its Material header, and its
// MTL entry, written at once.
#include "ConversionOptions.h"
#include "ConversionState.h"
#include "ObjWriter.h"
#include "SourceReader.h"

namespace vantris {

void ProcessTextureString(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                          const TConversionOptions& options);

}  // namespace vantris
