#pragma once
// The structured reading's conversion: the World's chunk tree walked by its structure, each sector
// read in the layout its World's flags or its own size give, every listed material with its MTL
// entry, and the faces of every mesh written by the handlers the window programs' walk uses.
#include <cstdint>
#include <functional>

#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

// Walks a source of `length` bytes; afterChunk(position) is asked after every chunk, and true
// stops the walk. Returns false when it was stopped. Damage raises the TRunError that names it.
bool ConvertWorld(TSourceReader& reader, std::uint64_t length, TSectorOutput& output, TConversionState& state,
                  const TConversionOptions& options, const std::function<bool(std::uint64_t)>& afterChunk);

}  // namespace vantris
