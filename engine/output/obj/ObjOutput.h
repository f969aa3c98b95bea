#pragma once
// The OBJ output: what the handlers hand over, as the OBJ and MTL text the window programs write.
// It numbers objects, groups and faces the OBJ way and writes every line through TObjWriter.
#include <cstdint>
#include <span>

#include "output/SectorOutput.h"
#include "output/obj/ObjWriter.h"

namespace vantris {

// Counts of the file are signed 32-bit; running totals built from them wrap as they would in
// 32-bit arithmetic instead of overflowing.
inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The numbers the OBJ text shows for sectors: object, smoothing and group numbers, and the first
// face number of the latest sector. They come from the file's signed 32-bit counts and wrap, so
// the text of any file stays as it always was; what a run reports is counted apart, in 64 bits
// (TRunSummary).
struct TObjectNumbering {
    std::int32_t SectorCount = 0;        // sector Structs handled, those without vertices included
    std::int32_t VertexTotal = 0;        // vertex lines written, the latest sector's included
    std::int32_t SectorVertexCount = 0;  // of the latest sector Struct

    // The number of the next object: the one a sector Struct being handled writes, and the one
    // the group lines of a Bin Mesh after it show.
    std::int32_t NextObjectNumber() const { return WrappingAdd(SectorCount, 1); }
    // The face number the next vertex line gets.
    std::int32_t NextVertexNumber() const { return WrappingAdd(VertexTotal, 1); }
    // The face number of the latest sector's vertex 0.
    std::int32_t SectorBase() const { return WrappingAdd(WrappingAdd(VertexTotal, -SectorVertexCount), 1); }
    void CountSector(std::int32_t vertexCount) {
        SectorVertexCount = vertexCount;
        VertexTotal = WrappingAdd(VertexTotal, vertexCount);
        SectorCount = WrappingAdd(SectorCount, 1);
    }
};

// How the OBJ text is shaped, as the user chose.
struct TObjShape {
    bool SplitByMaterials = false;  // a group per material mesh ("g Object_N_M")
    bool SmoothingGroups = true;    // an "s N" line per sector
    bool VertexColors = false;      // "v x y z r g b" for sectors with prelit colours
    // The command line's own reading: an MTL of what the level holds (TObjWriter::WriteLevelMtlEntry)
    // and the world's normals as "vn" lines. Off, the text is the window programs', byte for byte.
    bool LevelLook = false;
    float Scale = 1;  // positions multiplied by it (the command line's own reading only)
};

class TObjOutput final : public TSectorOutput {
public:
    TObjOutput(TObjWriter& lines, const TObjShape& shape) : Lines(lines), Shape(shape) {}

    bool TakesColours() const override { return Shape.VertexColors; }
    bool TakesNormals() const override { return Shape.LevelLook; }

    void BeginSector(std::int32_t triangleCount, std::int32_t vertexCount) override;
    void Colours(std::span<const std::uint8_t> rgba) override {
        SectorColours = rgba;
        NextColour = 0;
    }
    void Positions(const char* records, std::size_t count) override;
    // The blank line between the vertex lines and what follows them, once a sector: written as
    // soon as the last position is read, so that a file cut short after it still has it.
    void EndPositions() override {
        if (!InPositions) return;
        InPositions = false;
        Lines.WriteBlankLine();
    }
    void Normals(const char* records, std::size_t count) override;
    void TexCoords(const char* records, std::size_t count) override;
    void NoTexCoords(std::size_t count) override;
    void EndSectorVertices() override;
    void EndSector(std::int32_t vertexCount) override;

    void BeginBinMesh() override;
    void BeginMesh(std::int32_t meshNumber, std::int32_t materialIndex) override;
    void Faces(std::span<const TSectorTriangle> triangles, std::span<const std::uint32_t> members) override;
    void EndMesh() override { Lines.WriteBlankLine(); }

    void TexturedMaterial(std::int32_t materialNumber, std::string_view textureName,
                          std::string_view textureExtension) override;
    void UntexturedMaterial(std::int32_t materialNumber) override;
    // Only the latest look is kept: the walk hands a material's look before its entry.
    void MaterialLookOf(std::int32_t materialNumber, const TMaterialLook& look) override {
        LookNumber = materialNumber;
        Look = look;
    }

    const TObjectNumbering& Numbering() const { return Numbers; }

private:
    TObjWriter& Lines;
    TObjShape Shape;
    TObjectNumbering Numbers;
    std::int32_t ObjectNumber = 0;  // of the sector being handed over
    bool InPositions = false;
    std::span<const std::uint8_t> SectorColours;  // empty: lines without colours
    std::size_t NextColour = 0;                   // byte of the next vertex's colour
    std::int32_t GroupNumber = 0;                 // of the latest Bin Mesh
    // The sector whose face numbers the writer has prepared is the latest: a sector's faces use
    // them over and over. Only a matter of speed.
    bool FaceNumbersPrepared = false;
    // Normals: "vn" lines written so far, and whether the latest sector has its own.
    std::int32_t NormalTotal = 0;
    bool SectorNormals = false;
    std::int32_t NormalShift = 0;  // normal number minus vertex number in the latest sector
    std::int32_t LookNumber = -1;
    TMaterialLook Look;
};

}  // namespace vantris
