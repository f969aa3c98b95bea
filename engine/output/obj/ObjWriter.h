#pragma once
// Writer of the OBJ model and its MTL library: one operation per line form, every line ending
// in CR LF. The writer decides nothing about content; callers pass every number a line shows.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileIdentity.h"
#include "output/obj/NumberFormat.h"
#include "output/OutputFile.h"

namespace vantris {

struct TVertexColour {
    float Red = 0;
    float Green = 0;
    float Blue = 0;
};

class TObjWriter {
public:
    // Creates the OBJ file, then the MTL file; neither may be `source`, nor the MTL file the OBJ file.
    void Open(const std::string& objPath, const std::string& mtlPath, const TFileIdentity& source = {});
    void Close();
    // Whether full blocks of the two files are written on a thread of their own; see TOutputFile.
    void WriteBehind(bool on) {
        ObjText.WriteBehind(on);
        MtlText.WriteBehind(on);
    }
    // Open takes files its caller has made; see TOutputFile::OpenExistingOnly.
    void OpenExistingOnly(bool on) {
        ObjText.OpenExistingOnly(on);
        MtlText.OpenExistingOnly(on);
    }

    void WriteHeaderBlock(std::string_view objPath);
    void WriteObjectCommentBlock(std::int32_t objectNumber, std::int32_t faceCount, std::int32_t vertexCount);
    // The three most frequent line forms are inline: they are written millions of times a level.
    // "v x y z", with " r g b" after z when `colour` is given, its channels already scaled to 0..1.
    void WriteVertexLine(float x, float y, float z, const TVertexColour* colour = nullptr) {
        char* out = ObjText.Reserve(MaxLineLength);
        out = Put(out, "v ");
        out = FormatFixed5(x, out);
        *out++ = ' ';
        out = FormatFixed5(y, out);
        *out++ = ' ';
        out = FormatFixed5(z, out);
        if (colour != nullptr) {
            for (float channel : {colour->Red, colour->Green, colour->Blue}) {
                *out++ = ' ';
                out = FormatFixed5(channel, out);
            }
        }
        ObjText.Commit(EndLine(out));
    }
    // "vt u -v ": the second coordinate is written negated, and the line ends with a blank.
    void WriteTexCoordLine(float u, float v) {
        char* out = ObjText.Reserve(MaxLineLength);
        out = Put(out, "vt ");
        out = FormatFixed5(u, out);
        *out++ = ' ';
        out = FormatFixed5(-v, out);
        *out++ = ' ';
        ObjText.Commit(EndLine(out));
    }
    // "vn x y z": a normal of the world, at unit length.
    void WriteNormalLine(const float normal[3]) {
        char* out = ObjText.Reserve(MaxLineLength);
        out = Put(out, "vn ");
        out = FormatFixed5(normal[0], out);
        *out++ = ' ';
        out = FormatFixed5(normal[1], out);
        *out++ = ' ';
        out = FormatFixed5(normal[2], out);
        ObjText.Commit(EndLine(out));
    }
    void WriteSmoothingLine(std::int32_t groupNumber);
    void WriteGroupLine(std::int32_t objectNumber);
    void WriteGroupLine(std::int32_t objectNumber, std::int32_t meshNumber);
    void WriteMaterialUseLine(std::int32_t materialIndex);
    void WriteFaceLine(std::int32_t v1, std::int32_t v2, std::int32_t v3) {
        static_assert(1 + 3 * (2 + 2 * MaxInt32Length) + sizeof(TNumberText) + 2 <= MaxLineLength);
        char* out = ObjText.Reserve(MaxLineLength);
        *out++ = 'f';
        for (std::int32_t vertex : {v1, v2, v3}) {
            const TNumberText& slot = FaceNumber(vertex);
            // The length straight from the slot, and the text as a copy in registers: stores into
            // the line then neither wait on a reload of the copy nor make the compiler reload the slot.
            const std::size_t length = slot.Length;
            TNumberText text;
            std::memcpy(&text, &slot, sizeof text);
            *out = ' ';
            std::memcpy(out + 1, &text, sizeof text);
            out[1 + length] = '/';
            std::memcpy(out + 2 + length, &text, sizeof text);
            out += 2 + 2 * length;
        }
        ObjText.Commit(EndLine(out));
    }
    // "f a/a/n b/b/m c/c/o": a face whose corners have normals, vertex number + `normalShift`
    // being the corner's normal number (the same number when every sector has normals).
    void WriteFaceLineWithNormals(std::int32_t v1, std::int32_t v2, std::int32_t v3,
                                  std::int32_t normalShift) {
        static_assert(1 + 3 * (3 + 3 * MaxInt32Length) + sizeof(TNumberText) + 2 <= MaxLineLength);
        char* out = ObjText.Reserve(MaxLineLength);
        *out++ = 'f';
        for (std::int32_t vertex : {v1, v2, v3}) {
            const TNumberText& slot = FaceNumber(vertex);
            const std::size_t length = slot.Length;
            TNumberText text;
            std::memcpy(&text, &slot, sizeof text);
            *out = ' ';
            std::memcpy(out + 1, &text, sizeof text);
            out[1 + length] = '/';
            std::memcpy(out + 2 + length, &text, sizeof text);
            out[2 + 2 * length] = '/';
            out += 3 + 2 * length;
            if (normalShift == 0) {
                std::memcpy(out, &text, sizeof text);
                out += length;
            } else {
                out = FormatInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(vertex) +
                                                            static_cast<std::uint32_t>(normalShift)),
                                  out);
            }
        }
        ObjText.Commit(EndLine(out));
    }
    // Makes the face numbers first .. first + count - 1 quick to write: a sector's faces use them
    // over and over, in no order. Only a matter of speed; any number can be written without it.
    void PrepareFaceNumbers(std::int32_t first, std::int32_t count);
    void WriteBlankLine();
    void WriteMtlEntry(std::int32_t materialNumber, std::string_view textureName,
                       std::string_view textureExtension);
    // The entry of a material without a texture: the same lines up to the texture map, which it lacks.
    void WriteUntexturedMtlEntry(std::int32_t materialNumber);
    // The entry of the command line's own reading: what the level holds, for 3D tools to show it
    // as the game did. Not metallic, no highlight, opaque unless the colour's alpha says otherwise
    // ("illum 1", "Ka 0 0 0", "d" the alpha); "Kd" the material's colour as linear values (as
    // Blender and glTF take colours); "map_Kd" only with a texture, its name with the control
    // characters (line breaks among them) written as "_", as its image file is named.
    struct TLevelMaterial {
        float Colour[3] = {1, 1, 1};  // linear
        float Alpha = 1;
    };
    void WriteLevelMtlEntry(std::int32_t materialNumber, const TLevelMaterial& material,
                            std::string_view textureName, std::string_view textureExtension, bool textured);

private:
    // Longest fixed-size line: "v" and six numbers with their blanks, or a face line.
    static constexpr std::size_t MaxLineLength = 8 + 6 * (MaxFixed5Length + 1);
    static_assert(2 + 6 * (MaxFixed5Length + 1) + 2 + Fixed5Slack <= MaxLineLength);

    template <std::size_t Length>
    static char* Put(char* out, const char (&text)[Length]) {
        std::memcpy(out, text, Length - 1);
        return out + Length - 1;
    }
    static char* EndLine(char* out) {
        out[0] = '\r';
        out[1] = '\n';
        return out + 2;
    }

    // The text of a face number, kept so the numbers of one sector are formatted once, not for
    // every face and twice in each. 16 bytes, copied whole; the line's room absorbs the excess.
    struct TNumberText {
        char Text[11];
        std::uint8_t Length;
        std::int32_t Value;
    };
    static_assert(sizeof(TNumberText) == 16);
    // A sector's numbers span at most 65,536 consecutive values.
    static constexpr std::size_t MaxFaceNumberSlots = 0x10000;
    // Enough for small sectors; the table grows to the largest sector's vertex count.
    static constexpr std::size_t FirstFaceNumberSlots = 0x400;
    const TNumberText& FaceNumber(std::int32_t value) {
        TNumberText& slot = FaceNumbers[static_cast<std::uint32_t>(value) & FaceNumberMask];
        if (slot.Value != value) [[unlikely]]
            FormatFaceNumber(slot, value);
        return slot;
    }
    static void FormatFaceNumber(TNumberText& slot, std::int32_t value);

    TOutputFile ObjText;
    TOutputFile MtlText;
    // Slot `value & FaceNumberMask` holds the text of `value`. The table has a slot for every
    // vertex of the largest sector prepared, so a sector's numbers never evict one another.
    std::unique_ptr<TNumberText[]> FaceNumbers = MakeFaceNumbers(FirstFaceNumberSlots);
    std::uint32_t FaceNumberMask = FirstFaceNumberSlots - 1;
    static std::unique_ptr<TNumberText[]> MakeFaceNumbers(std::size_t slots);
};

}  // namespace vantris
