#include "handlers/SectorGeometry.h"

#include <cstring>
#include <limits>
#include <vector>

namespace vantris {

namespace {

// Largest triangle count whose list (12 bytes an entry) stays below 2^31 bytes.
constexpr std::int32_t MaxTriangleCount = std::numeric_limits<std::int32_t>::max() / 12;

// Hands `count` records of `Size` bytes to `take` a run at a time; a record that straddles the
// reader's block is read value by value, so a signalling NaN or the end of the file stops the
// reading at the same value as a read of every value would.
template <std::size_t Size, typename TTake>
void HandRecords(TSourceReader& reader, std::uint64_t count, TTake&& take) {
    reader.ReadRecordRuns<Size>(
        static_cast<std::size_t>(count), [&](const char* records, std::size_t run) { take(records, run); },
        [&] {
            char record[Size];
            for (std::size_t at = 0; at < Size; at += 4) {
                const float value = reader.ReadSingle();
                std::memcpy(record + at, &value, 4);
            }
            take(record, std::size_t{1});
        });
}

// With colours, the colour block is read ahead of the positions, then the reading comes back to
// them: the block lies past the positions (and the normals, when the sector has them).
void HandColours(TSourceReader& reader, TSectorOutput& output, std::vector<std::uint8_t>& rgba,
                 std::uint64_t vertexCount, bool hasNormals) {
    const std::uint64_t positions = reader.Position();
    const std::uint64_t colours = positions + vertexCount * 12 + (hasNormals ? vertexCount * 4 : 0);
    // Only a block that the file really holds is read into memory.
    if (!reader.Remains(colours + vertexCount * 4 - positions)) RaiseReadBeyondEnd();
    reader.MoveTo(colours);
    rgba.resize(vertexCount * 4);
    std::uint8_t* next = rgba.data();
    reader.ReadRecordRuns<4>(
        static_cast<std::size_t>(vertexCount),
        [&](const char* records, std::size_t run) {
            std::memcpy(next, records, 4 * run);
            next += 4 * run;
        },
        [&] {
            for (int channel = 0; channel < 4; ++channel) *next++ = reader.ReadByte();
        });
    reader.MoveTo(positions);
    output.Colours(rgba);
}

}  // namespace

void ReadTriangleRecords(TSourceReader& reader, std::vector<TSectorTriangle>& triangles, bool materialLast) {
    // Each entry: the material word and the three corners, in the layout's order.
    const std::size_t corners = materialLast ? 0 : 2;
    TSectorTriangle* triangle = triangles.data();
    reader.ReadRecords<8>(
        triangles.size(),
        [&](const char* entry) {
            triangle->A = TSourceReader::WordAt(entry + corners);
            triangle->B = TSourceReader::WordAt(entry + corners + 2);
            triangle->C = TSourceReader::WordAt(entry + corners + 4);
            ++triangle;
        },
        [&] {
            if (!materialLast) reader.ReadWord();
            triangle->A = reader.ReadWord();
            triangle->B = reader.ReadWord();
            triangle->C = reader.ReadWord();
            if (materialLast) reader.ReadWord();
            ++triangle;
        });
}

void ProcessSectorStruct(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                         const TSectorLayout& layout, std::uint32_t chunkSize) {
    const std::uint64_t payload = reader.Position();
    reader.ReadInt32();
    const std::int32_t triangleCount = reader.ReadInt32();
    const std::int32_t vertexCount = reader.ReadInt32();
    // A negative vertex count would move the reading backwards: the source is damaged.
    if (vertexCount < 0) RaiseRangeCheck();
    TSectorScratch& scratch = state.Scratch;

    if (vertexCount == 0) {
        reader.MoveTo(payload + chunkSize);
        scratch.Triangles.clear();
    } else {
        const auto count = static_cast<std::uint64_t>(vertexCount);
        output.BeginSector(triangleCount, vertexCount);
        reader.SkipBytes(32);
        if (layout.Colours && output.TakesColours())
            HandColours(reader, output, scratch.Colours, count, layout.Normals);
        HandRecords<12>(reader, count,
                        [&](const char* records, std::size_t run) { output.Positions(records, run); });
        output.EndPositions();
        if (layout.Normals) {
            if (output.TakesNormals())
                reader.ReadRecordRuns<4>(
                    count, [&](const char* records, std::size_t run) { output.Normals(records, run); },
                    [&] {
                        const std::uint32_t normal = reader.ReadUInt32();
                        output.Normals(reinterpret_cast<const char*>(&normal), 1);
                    });
            else
                reader.SkipBytes(4 * count);
        }
        if (layout.Colours) reader.SkipBytes(4 * count);
        if (layout.TexCoordSets > 0) {
            HandRecords<8>(reader, count,
                           [&](const char* records, std::size_t run) { output.TexCoords(records, run); });
            std::uint32_t skipped = layout.TexCoordSets - 1;
            if (skipped > 0 && output.TakesExtraTexCoords()) {
                HandRecords<8>(reader, count, [&](const char* records, std::size_t run) {
                    output.ExtraTexCoords(records, run);
                });
                --skipped;
            }
            reader.SkipBytes(8 * count * skipped);
        } else {
            output.NoTexCoords(count);
        }
        output.EndSectorVertices();
        if (triangleCount < 0 || triangleCount > MaxTriangleCount) RaiseRangeCheck();
        // The list is allocated only once the file is known to hold it.
        if (!reader.Remains(8 * static_cast<std::uint64_t>(triangleCount))) RaiseReadBeyondEnd();
        scratch.Triangles.resize(static_cast<std::size_t>(triangleCount));
        ReadTriangleRecords(reader, scratch.Triangles, layout.MaterialLast);
        ++scratch.TrianglesGeneration;
    }
    output.EndSector(vertexCount);
    ++state.Totals.Sectors;
    state.Totals.Vertices += static_cast<std::uint64_t>(vertexCount);
}

}  // namespace vantris
