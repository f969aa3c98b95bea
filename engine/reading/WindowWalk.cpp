#include "reading/WindowWalk.h"

#include "handlers/BinMeshFaces.h"
#include "handlers/SectorGeometry.h"
#include "handlers/TextureNames.h"

namespace vantris {

void ProcessChunk(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                  const TConversionOptions& options) {
    const TChunkHeader header = ReadChunkHeader(reader);
    TWalkState& walk = state.Walk;
    walk.ChunkType = header.Type;
    walk.ChunkSize = header.Size;
    const std::uint64_t payload = reader.Position();

    if (header.Type == ChunkStruct && walk.SectorPending)
        ProcessSectorStruct(reader, writer, state, options);
    else if (header.Type == ChunkString && walk.MaterialPending)
        ProcessTextureString(reader, writer, state, options);
    else if (IsLeaf(options.LeafTypes, header.Type))
        reader.MoveTo(payload + header.Size);

    if (header.Type == ChunkBinMesh) ProcessBinMesh(reader, writer, state, options);
    if (header.Type == ChunkMaterial) {
        walk.MaterialPending = true;
        ++walk.MaterialNumber;
    }
    walk.SectorPending = header.Type == ChunkAtomicSection;
}

}  // namespace vantris
