/*
 * Turns the sectors and material meshes handed to it into OBJ and MTL lines, and keeps the numbers
 * that tie those lines together. A sector runs from BeginSector through colours, positions,
 * normals and texture coordinates to EndSectorVertices and EndSector. Only EndSector adds it to
 * Numbers, so the earlier steps see the totals of the sectors before it, while Faces needs totals
 * that include it. Several steps call EndPositions, which acts once a sector, so the blank line
 * follows the vertex lines whichever step comes next. Material entries stand apart and use only
 * the look handed over last.
 */
#include "output/obj/ObjOutput.h"

#include <cstring>

#include "output/VertexDecoding.h"
#include "stream/SourceReader.h"

namespace vantris {

// Takes the object number before the sector is counted, so the first sector gets 1. The colours
// are cleared here, so Colours has to be called after this and before Positions.
void TObjOutput::BeginSector(std::int32_t triangleCount, std::int32_t vertexCount) {
    ObjectNumber = Numbers.NextObjectNumber();
    Lines.WriteObjectCommentBlock(ObjectNumber, triangleCount, vertexCount);
    InPositions = true;
    SectorColours = {};
    SectorNormals = false;
}

void TObjOutput::Positions(const char* records, std::size_t count) {
    if (Shape.Scale != 1) {
        const float scale = Shape.Scale;
        // The pointer and NextColour advance together, four bytes a vertex, so a sector whose
        // positions arrive in several blocks goes on with the right colour.
        const std::uint8_t* rgba = SectorColours.empty() ? nullptr : SectorColours.data() + NextColour;
        for (std::size_t i = 0; i < count; ++i) {
            const char* record = records + 12 * i;
            const float x = TSourceReader::SingleAt(record) * scale;
            const float y = TSourceReader::SingleAt(record + 4) * scale;
            const float z = TSourceReader::SingleAt(record + 8) * scale;
            if (rgba == nullptr) {
                Lines.WriteVertexLine(x, y, z);
                continue;
            }
            const TVertexColour colour{rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f};
            rgba += 4;
            NextColour += 4;
            Lines.WriteVertexLine(x, y, z, &colour);
        }
        return;
    }
    if (SectorColours.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            const char* record = records + 12 * i;
            const float x = TSourceReader::SingleAt(record);
            const float y = TSourceReader::SingleAt(record + 4);
            const float z = TSourceReader::SingleAt(record + 8);
            Lines.WriteVertexLine(x, y, z);
        }
        return;
    }
    constexpr float Scale = 255.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const char* record = records + 12 * i;
        const float x = TSourceReader::SingleAt(record);
        const float y = TSourceReader::SingleAt(record + 4);
        const float z = TSourceReader::SingleAt(record + 8);
        const std::uint8_t* rgba = SectorColours.data() + NextColour;
        NextColour += 4;
        // A byte of 51 becomes 0.2 and 255 becomes 1. The fourth byte of each colour is stepped
        // over, as a vertex line has no place for it.
        const TVertexColour colour{rgba[0] / Scale, rgba[1] / Scale, rgba[2] / Scale};
        Lines.WriteVertexLine(x, y, z, &colour);
    }
}

void TObjOutput::Normals(const char* records, std::size_t count) {
    EndPositions();
    // Done at the sector's first block only, before NormalTotal grows and before EndSector counts
    // the vertices. If 100 vertices without normals came before, the shift is 0 + 1 - 101 = -100,
    // and vertex number 101 gets normal number 1.
    if (!SectorNormals) {
        SectorNormals = true;
        // Normal numbers run on from the last sector's; vertex numbers count every sector.
        NormalShift = WrappingAdd(WrappingAdd(NormalTotal, 1), -Numbers.NextVertexNumber());
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t packed;
        // Copied rather than read through a cast pointer, since the records need not be aligned
        // for a 32-bit read.
        std::memcpy(&packed, records + 4 * i, 4);
        float normal[3];
        UnpackNormal(packed, normal);
        Lines.WriteNormalLine(normal);
    }
    NormalTotal = WrappingAdd(NormalTotal, static_cast<std::int32_t>(count));
}

void TObjOutput::TexCoords(const char* records, std::size_t count) {
    EndPositions();
    for (std::size_t i = 0; i < count; ++i) {
        const char* record = records + 8 * i;
        const float u = TSourceReader::SingleAt(record);
        const float v = TSourceReader::SingleAt(record + 4);
        Lines.WriteTexCoordLine(u, v);
    }
}

// Face lines use one number for both the vertex and its texture coordinate, so a sector without
// coordinates still needs one "vt" line a vertex; leaving them out would shift the numbers of
// later sectors.
void TObjOutput::NoTexCoords(std::size_t count) {
    EndPositions();
    for (std::size_t i = 0; i < count; ++i) Lines.WriteTexCoordLine(0.0f, 0.0f);
}

void TObjOutput::EndSectorVertices() {
    EndPositions();
    if (Shape.SmoothingGroups) {
        Lines.WriteBlankLine();
        Lines.WriteSmoothingLine(ObjectNumber);
    }
    // The span only views the caller's bytes, so it is let go once the vertex lines are done.
    SectorColours = {};
    FaceNumbersPrepared = false;
}

void TObjOutput::EndSector(std::int32_t vertexCount) {
    Lines.WriteBlankLine();
    // A sector without vertices counts too: it takes an object number.
    Numbers.CountSector(vertexCount);
}

// Runs after the sector is counted, so its groups show one more than the sector's own comment: 2
// after the first sector. With a group per material, the group line waits for BeginMesh.
void TObjOutput::BeginBinMesh() {
    GroupNumber = Numbers.NextObjectNumber();
    if (!Shape.SplitByMaterials) {
        Lines.WriteGroupLine(GroupNumber);
        Lines.WriteBlankLine();
    }
}

void TObjOutput::BeginMesh(std::int32_t meshNumber, std::int32_t materialIndex) {
    Lines.WriteMaterialUseLine(materialIndex);
    Lines.WriteBlankLine();
    if (Shape.SplitByMaterials) {
        Lines.WriteGroupLine(GroupNumber, meshNumber);
        Lines.WriteBlankLine();
    }
}

void TObjOutput::Faces(std::span<const TSectorTriangle> triangles, std::span<const std::uint32_t> members) {
    if (members.empty()) return;
    // With 100 vertices before a latest sector of 50, the total is 150 and the base 101, so
    // triangle index 0 is written as 101.
    const std::int32_t base = Numbers.SectorBase();
    if (!FaceNumbersPrepared) {
        Lines.PrepareFaceNumbers(base, Numbers.SectorVertexCount);
        FaceNumbersPrepared = true;
    }
    if (SectorNormals) {
        for (const std::uint32_t position : members) {
            const TSectorTriangle& triangle = triangles[position];
            Lines.WriteFaceLineWithNormals(WrappingAdd(triangle.A, base), WrappingAdd(triangle.B, base),
                                           WrappingAdd(triangle.C, base), NormalShift);
        }
        return;
    }
    for (const std::uint32_t position : members) {
        const TSectorTriangle& triangle = triangles[position];
        Lines.WriteFaceLine(WrappingAdd(triangle.A, base), WrappingAdd(triangle.B, base),
                            WrappingAdd(triangle.C, base));
    }
}

namespace {

TObjWriter::TLevelMaterial LevelMaterialOf(const TMaterialLook& look) {
    const std::array<float, 4> linear = LinearColour(look.Colour);
    TObjWriter::TLevelMaterial material;
    for (int c = 0; c < 3; ++c) material.Colour[c] = linear[c];
    material.Alpha = linear[3];
    return material;
}

}  // namespace

void TObjOutput::TexturedMaterial(std::int32_t materialNumber, std::string_view textureName,
                                  std::string_view textureExtension) {
    if (!Shape.LevelLook) return Lines.WriteMtlEntry(materialNumber, textureName, textureExtension);
    // A look held for another material number is not used; the entry then gets the default look.
    const TMaterialLook look = LookNumber == materialNumber ? Look : TMaterialLook{};
    Lines.WriteLevelMtlEntry(materialNumber, LevelMaterialOf(look), textureName, textureExtension, true);
}

void TObjOutput::UntexturedMaterial(std::int32_t materialNumber) {
    if (!Shape.LevelLook) return Lines.WriteUntexturedMtlEntry(materialNumber);
    const TMaterialLook look = LookNumber == materialNumber ? Look : TMaterialLook{};
    // The empty names are not read, because the last argument leaves out the texture map.
    Lines.WriteLevelMtlEntry(materialNumber, LevelMaterialOf(look), {}, {}, false);
}

}  // namespace vantris
