/*
 * Converts a level in one flat pass: the loop reads a header, and the step hands the payload to a
 * handler, jumps past it, or leaves the reader at its start so that the next header read is the
 * first child's. No tree is kept. What a chunk means follows from the header just before it,
 * carried in the walk state, and from the material cursor in the conversion state.
 */
#include "reading/WindowWalk.h"

#include "handlers/BinMeshFaces.h"
#include "handlers/MaterialLook.h"
#include "handlers/SectorGeometry.h"
#include "handlers/TextureNames.h"

namespace vantris {

void ProcessChunk(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                  TWindowWalkState& walk, const TConversionOptions& options) {
    const TChunkHeader header = ReadChunkHeader(reader);
    walk.ChunkType = header.Type;
    walk.ChunkSize = header.Size;
    const std::uint64_t payload = reader.Position();
    TMaterialCursor& materials = state.Materials;

    // The Struct right after a Material's or a Texture's header says how the material looks; it
    // is read for the output, then walked as before.
    if (header.Type == ChunkStruct && materials.Number >= 0 &&
        (walk.PreviousType == ChunkMaterial || walk.PreviousType == ChunkTexture)) {
        // A Material's Struct starts a fresh look, so nothing of the material before carries over;
        // a Texture's Struct is read into that same look.
        if (walk.PreviousType == ChunkMaterial) {
            walk.Look = {};
            ReadMaterialColour(reader, header.Size, walk.Look);
        } else {
            ReadTextureSampling(reader, header.Size, walk.Look);
        }
        reader.MoveTo(payload);
        output.MaterialLookOf(materials.Number, walk.Look);
    }
    // Set only after the test above, which needs the type of the header before this one.
    walk.PreviousType = header.Type;

    // Struct and String stand on both leaf lists, so these two tests must come before the leaf
    // test, or sectors and names would be skipped. A type that no branch takes is entered.
    if (header.Type == ChunkStruct && walk.SectorPending)
        ProcessSectorStruct(reader, output, state, SwitchedLayout(options.Reading.Layout()), header.Size);
    else if (header.Type == ChunkString && materials.NamePending)
        ProcessTextureString(reader, output, state, options, header.Size);
    else if (IsLeaf(options.Reading.LeafTypes, header.Type))
        reader.MoveTo(payload + header.Size);

    // Bin Mesh is on neither leaf list, so the reader still stands at its payload here.
    if (header.Type == ChunkBinMesh) ProcessBinMesh(reader, output, state, options);
    if (header.Type == ChunkMaterial) {
        materials.NamePending = true;
        ++materials.Number;
    }
    // Holds for one header only: any chunk between the section's header and the Struct clears it.
    walk.SectorPending = header.Type == ChunkAtomicSection;
}

bool WalkAsTheWindowPrograms(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                             const TConversionOptions& options,
                             const std::function<bool(std::uint64_t position)>& afterChunk) {
    TWindowWalkState walk;
    // Past the end the unsigned difference would wrap; as a signed number it is negative and ends
    // the loop. Exactly 12 bytes left end it too.
    while (static_cast<std::int64_t>(reader.TotalLength() - reader.Position()) >
           static_cast<std::int64_t>(ChunkHeaderSize)) {
        const std::uint64_t chunkStart = reader.Position();
        try {
            ProcessChunk(reader, output, state, walk, options);
        } catch (TRunError& error) {
            // Passed on unchanged but for where it happened.
            error.SetChunk(walk.ChunkType, chunkStart);
            throw;
        }
        if (state.StoppedWithinChunk || afterChunk(reader.Position())) return false;
    }
    return true;
}

}  // namespace vantris
