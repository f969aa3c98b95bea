#pragma once
// The window programs' reading: a flat walk over the chunk headers that skips the chunks of a
// fixed leaf list whole and enters every other, with the vertex layout the user switched on.
// A Struct right after an Atomic Section's header is a sector, a String after a Material's header
// its texture name, and every Bin Mesh is read, wherever it stands.
#include <cstdint>
#include <functional>

#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

// Where the walk stands: the header read last, and what the headers before it lead the walk to
// expect next.
struct TWindowWalkState {
    std::uint32_t ChunkType = 0;
    std::uint32_t ChunkSize = 0;
    // The header read just before was an Atomic Section's: a Struct now is its sector.
    bool SectorPending = false;
    // The type of the header read before this one, and what the latest Material looks like.
    std::uint32_t PreviousType = 0;
    TMaterialLook Look;
};

// One step: read a header, then hand the payload to a handler, skip it, or enter it.
void ProcessChunk(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                  TWindowWalkState& walk, const TConversionOptions& options);

// Steps while more than a chunk header's bytes remain, asking afterChunk(position) after every
// step; true stops the walk. Returns false when it was stopped. An error raised in a step
// names the type and start of the chunk being read.
bool WalkAsTheWindowPrograms(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                             const TConversionOptions& options,
                             const std::function<bool(std::uint64_t position)>& afterChunk);

}  // namespace vantris
