#pragma once
// Writer of the OBJ model and its MTL library: one operation per line form, every line ending
// in CR LF. The writer decides nothing about content; callers pass every number a line shows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FileIdentity.h"
#include "OutputFile.h"

namespace vantris {

// Everything after the last "\" or ":" of `objPath`; "/" is no separator here.
std::string_view MtlLibraryNameBase(std::string_view objPath);

class TObjWriter {
public:
    // Creates the OBJ file, then the MTL file; neither may be `source`, nor the MTL file the OBJ file.
    void Open(const std::string& objPath, const std::string& mtlPath, const TFileIdentity& source = {});
    void Close();

    void WriteHeaderBlock(std::string_view objPath);
    void WriteObjectCommentBlock(std::int32_t objectNumber, std::int32_t faceCount, std::int32_t vertexCount);
    void WriteVertexLine(float x, float y, float z);
    // "v x y z r g b", the colour channels already scaled to 0..1.
    void WriteColouredVertexLine(float x, float y, float z, float r, float g, float b);
    void WriteTexCoordLine(float u, float v);
    void WriteSmoothingLine(std::int32_t groupNumber);
    void WriteGroupLine(std::int32_t objectNumber);
    void WriteGroupLine(std::int32_t objectNumber, std::int32_t meshNumber);
    void WriteMaterialUseLine(std::int32_t materialIndex);
    void WriteFaceLine(std::int32_t v1, std::int32_t v2, std::int32_t v3);
    void WriteBlankLine();
    void WriteMtlEntry(std::int32_t materialNumber, std::string_view textureName, std::string_view textureExtension);

private:
    // The text of a face number, kept so the numbers of one sector are formatted once, not for
    // every face and twice in each. 16 bytes, copied whole; the line's room absorbs the excess.
    struct TNumberText {
        char Text[11];
        std::uint8_t Length;
        std::int32_t Value;
    };
    static_assert(sizeof(TNumberText) == 16);
    const TNumberText& FaceNumber(std::int32_t value);

    TOutputFile ObjText;
    TOutputFile MtlText;
    // Slot `value & 0xFFFF` holds the text of `value`: a sector's numbers span at most 65,536
    // consecutive values, so they never evict one another.
    std::unique_ptr<TNumberText[]> FaceNumbers;
};

}  // namespace vantris
