/*
 * Walks nested chunks without recursion: a chunk neither handled nor skipped leaves the reader at
 * its payload, so the next call reads its first child. Flags in the state tell that call what came
 * before.
 */
#include "ChunkWalk.h"

#include "BinMeshFaces.h"
#include "SectorGeometry.h"
#include "TextureNames.h"

namespace vantris {

void ProcessChunk(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                  const TConversionOptions& options) {
    const TChunkHeader header = ReadChunkHeader(reader);
    state.ChunkType = header.Type;
    state.ChunkSize = header.Size;
    const std::uint64_t payload = reader.Position();

    if (header.Type == ChunkStruct && state.SectorPending)
        ProcessSectorStruct(reader, writer, state, options);
    else if (header.Type == ChunkString && state.MaterialPending)
        ProcessTextureString(reader, writer, state, options);
    else if (IsLeaf(options.LeafTypes, header.Type))
        reader.MoveTo(payload + header.Size);

    if (header.Type == ChunkBinMesh) ProcessBinMesh(reader, writer, state, options);
    if (header.Type == ChunkMaterial) {
        state.MaterialPending = true;
        ++state.MaterialNumber;
    }
    // Set last, since the test above needs the previous chunk's value; it holds for the next
    // header only.
    state.SectorPending = header.Type == ChunkAtomicSection;
}

}  // namespace vantris
