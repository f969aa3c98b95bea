/*
 * Reads one sector Struct front to back into arrays and a triangle list. The three counts come
 * first and decide the path: without vertices everything is emptied and the reader jumps to the
 * chunk's end, otherwise each block is read or skipped in file order, so every step depends on the
 * one before leaving the reader in place. The run's counts change last, after all reading has
 * succeeded.
 */
#include "handlers/SectorData.h"

#include <cstring>
#include <limits>

#include "handlers/SectorGeometry.h"

namespace vantris {

namespace {

// 2147483647 / 12 gives 178956970 triangles, 2147483640 bytes at 12 bytes an entry.
constexpr std::int32_t MaxTriangleCount = std::numeric_limits<std::int32_t>::max() / 12;

// Floats as stored, refused as ReadSingle refuses a signalling NaN.
void ReadFloats(TSourceReader& reader, float* out, std::size_t count) {
    reader.ReadRecordRuns<4>(
        count,
        [&](const char* values, std::size_t run) {
            // The bits are tested as integers before the run is copied. `out` is shared with the
            // single-value path below, so both fill the array in file order.
            for (std::size_t i = 0; i < run; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, values + 4 * i, 4);
                if (TSourceReader::IsSignallingNaN(bits)) RaiseInvalidFloat();
            }
            std::memcpy(out, values, 4 * run);
            out += run;
        },
        [&] { *out++ = reader.ReadSingle(); });
}

// Copies raw words without the NaN test, since packed normals and colour bytes may hold any bit
// pattern. `destination` needs room for 4 * count bytes.
void ReadWords32(TSourceReader& reader, void* destination, std::size_t count) {
    auto* out = static_cast<char*>(destination);
    reader.ReadInt32Runs(count, [&](const char* values, std::size_t run) {
        std::memcpy(out, values, 4 * run);
        out += 4 * run;
    });
}

}  // namespace

void DecodeSectorStruct(TSourceReader& reader, TConversionState& state, const TSectorLayout& layout,
                        std::uint32_t chunkSize, TSectorData& sector) {
    const std::uint64_t payload = reader.Position();
    reader.ReadInt32();
    const std::int32_t triangleCount = reader.ReadInt32();
    const std::int32_t vertexCount = reader.ReadInt32();
    if (vertexCount < 0) RaiseRangeCheck();
    TSectorScratch& scratch = state.Scratch;
    sector.VertexCount = vertexCount;
    // Stored before its range check; a sector without vertices skips that check, so this may be
    // nonzero or negative beside an empty list.
    sector.TriangleCount = triangleCount;
    const auto count = static_cast<std::size_t>(vertexCount);
    if (vertexCount == 0) {
        reader.MoveTo(payload + chunkSize);
        scratch.Triangles.clear();
        ++scratch.TrianglesGeneration;
        sector.Positions.clear();
        sector.PackedNormals.clear();
        sector.Colours.clear();
        sector.TexCoords.clear();
        sector.ExtraTexCoords.clear();
    } else {
        reader.SkipBytes(32);
        // Arrays are sized only once the file is known to hold them.
        if (!reader.Remains(count * layout.BytesPerVertex())) RaiseReadBeyondEnd();
        sector.Positions.resize(3 * count);
        ReadFloats(reader, sector.Positions.data(), 3 * count);
        // Resizing to 0 drops what an earlier sector left in the reused array.
        sector.PackedNormals.resize(layout.Normals ? count : 0);
        if (layout.Normals) ReadWords32(reader, sector.PackedNormals.data(), count);
        sector.Colours.resize(layout.Colours ? 4 * count : 0);
        if (layout.Colours) ReadWords32(reader, sector.Colours.data(), count);
        sector.TexCoords.resize(layout.TexCoordSets >= 1 ? 2 * count : 0);
        if (layout.TexCoordSets >= 1) ReadFloats(reader, sector.TexCoords.data(), 2 * count);
        sector.ExtraTexCoords.resize(layout.TexCoordSets >= 2 ? 2 * count : 0);
        if (layout.TexCoordSets >= 2) ReadFloats(reader, sector.ExtraTexCoords.data(), 2 * count);
        // Sets past the second are passed over: 3 sets and 100 vertices skip 800 bytes, which puts
        // the reader at the triangle list.
        if (layout.TexCoordSets > 2) reader.SkipBytes(8 * count * (layout.TexCoordSets - 2));
        // Must precede the casts below, where a negative count would become a huge unsigned one.
        if (triangleCount < 0 || triangleCount > MaxTriangleCount) RaiseRangeCheck();
        if (!reader.Remains(8 * static_cast<std::uint64_t>(triangleCount))) RaiseReadBeyondEnd();
        scratch.Triangles.resize(static_cast<std::size_t>(triangleCount));
        ReadTriangleRecords(reader, scratch.Triangles, layout.MaterialLast);
        ++scratch.TrianglesGeneration;
    }
    // With 100 vertices before and 50 here, VertexTotal becomes 150 and SectorBase 150 - 50 + 1 =
    // 101.
    state.Numbering.CountSector(vertexCount);
    ++state.Totals.Sectors;
    state.Totals.Vertices += count;
}

}  // namespace vantris
