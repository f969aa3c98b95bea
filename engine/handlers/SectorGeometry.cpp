#include "handlers/SectorGeometry.h"

#include <limits>
#include <vector>

namespace vantris {

namespace {

// Largest triangle count whose list (12 bytes an entry) stays below 2^31 bytes.
constexpr std::int32_t MaxTriangleCount = std::numeric_limits<std::int32_t>::max() / 12;

void WriteTexCoordLines(TSourceReader& reader, TObjWriter& writer, std::uint64_t vertexCount) {
    for (std::uint64_t i = 0; i < vertexCount; ++i) {
        const float u = reader.ReadSingle();
        const float v = reader.ReadSingle();
        writer.WriteTexCoordLine(u, v);
    }
}

// With colours, the colour block is read ahead of the positions, then the reading comes back to
// them: the block lies past the positions (and the normals, when the sector has them).
void WriteVertexLines(TSourceReader& reader, TObjWriter& writer, std::uint64_t vertexCount, bool withColours,
                      bool hasNormals) {
    std::vector<std::uint8_t> rgba;
    if (withColours) {
        const std::uint64_t positions = reader.Position();
        const std::uint64_t colours = positions + vertexCount * 12 + (hasNormals ? vertexCount * 4 : 0);
        // Only a block that the file really holds is read into memory.
        if (!reader.Remains(colours + vertexCount * 4 - positions)) RaiseReadBeyondEnd();
        reader.MoveTo(colours);
        rgba.resize(vertexCount * 4);
        for (std::uint8_t& channel : rgba) channel = reader.ReadByte();
        reader.MoveTo(positions);
    }
    constexpr float Scale = 255.0f;
    for (std::uint64_t i = 0; i < vertexCount; ++i) {
        const float x = reader.ReadSingle();
        const float y = reader.ReadSingle();
        const float z = reader.ReadSingle();
        if (!withColours) {
            writer.WriteVertexLine(x, y, z);
            continue;
        }
        const TVertexColour colour{rgba[i * 4] / Scale, rgba[i * 4 + 1] / Scale, rgba[i * 4 + 2] / Scale};
        writer.WriteVertexLine(x, y, z, &colour);
    }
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

void ProcessSectorStruct(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                         const TConversionOptions& options, const TSectorLayout& layout,
                         std::uint32_t chunkSize) {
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
        const std::int32_t objectNumber = state.Numbering.NextObjectNumber();
        const auto count = static_cast<std::uint64_t>(vertexCount);
        writer.WriteObjectCommentBlock(objectNumber, triangleCount, vertexCount);
        reader.SkipBytes(32);
        WriteVertexLines(reader, writer, count, options.VertexColors && layout.Colours, layout.Normals);
        writer.WriteBlankLine();
        if (layout.Normals) reader.SkipBytes(4 * count);
        if (layout.Colours) reader.SkipBytes(4 * count);
        if (layout.TexCoordSets > 0) {
            WriteTexCoordLines(reader, writer, count);
            reader.SkipBytes(8 * count * (layout.TexCoordSets - 1));
        } else {
            for (std::uint64_t i = 0; i < count; ++i) writer.WriteTexCoordLine(0.0f, 0.0f);
        }
        if (options.SmoothingGroups) {
            writer.WriteBlankLine();
            writer.WriteSmoothingLine(objectNumber);
        }
        if (triangleCount < 0 || triangleCount > MaxTriangleCount) RaiseRangeCheck();
        // The list is allocated only once the file is known to hold it.
        if (!reader.Remains(8 * static_cast<std::uint64_t>(triangleCount))) RaiseReadBeyondEnd();
        scratch.Triangles.resize(static_cast<std::size_t>(triangleCount));
        ReadTriangleRecords(reader, scratch.Triangles, layout.MaterialLast);
        ++scratch.TrianglesGeneration;
    }
    writer.WriteBlankLine();
    state.Numbering.CountSector(vertexCount);
    ++state.Totals.Sectors;
    state.Totals.Vertices += static_cast<std::uint64_t>(vertexCount);
}

}  // namespace vantris
