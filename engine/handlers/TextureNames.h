#pragma once
// A material's texture name, taken from the first String after its Material header, and its
// entry in the output's material table, handed over at once.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

// The String of `chunkSize` bytes at the reader's position names the pending material's texture.
void ProcessTextureString(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                          const TConversionOptions& options, std::uint32_t chunkSize);

}  // namespace vantris
