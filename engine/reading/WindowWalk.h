#pragma once
// One step of the walk over the chunk stream: read a header, then hand the payload to a handler,
// skip it, or enter it.
#include "ConversionOptions.h"
#include "handlers/ConversionState.h"
#include "output/obj/ObjWriter.h"
#include "stream/SourceReader.h"

namespace vantris {

// The 12-byte header at the reader's position, from any reader with ReadUInt32.
template <typename TReader>
TChunkHeader ReadChunkHeader(TReader& reader) {
    TChunkHeader header;
    header.Type = reader.ReadUInt32();
    header.Size = reader.ReadUInt32();
    header.Version = reader.ReadUInt32();
    return header;
}

void ProcessChunk(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                  const TConversionOptions& options);

}  // namespace vantris
