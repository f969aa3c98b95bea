#pragma once
// A material's texture name, taken from the first String after its Material header, and its
// MTL entry, written at once.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/obj/ObjWriter.h"
#include "stream/SourceReader.h"

namespace vantris {

void ProcessTextureString(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                          const TConversionOptions& options);

}  // namespace vantris
