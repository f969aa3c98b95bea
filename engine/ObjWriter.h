#pragma once
// Writer of the OBJ model and its MTL library: one operation per line form, every line ending
// in CR LF. The writer decides nothing about content; callers pass every number a line shows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileIdentity.h"
#include "Fixed5Four.h"
#include "NumberFormat.h"
#include "OutputFile.h"

namespace vantris {

// Bytes that end a directory name in a target path: "\" and ":" on Windows, where they are what
// the save dialog's paths hold; elsewhere "/" too, since 3D tools join the mtllib text to the
// model's own folder and only the library's bare name is found from there.
#ifdef _WIN32
inline constexpr std::string_view DirectorySeparators = "\\:";
#else
inline constexpr std::string_view DirectorySeparators = "\\:/";
#endif

// The bare file name of `objPath`: everything after its last directory separator.
std::string_view MtlLibraryNameBase(std::string_view objPath);

class TObjWriter {
public:
    // Creates the OBJ file, then the MTL file; neither may be `source`, nor the MTL file the OBJ file.
    void Open(const std::string& objPath, const std::string& mtlPath, const TFileIdentity& source = {});
    void Close();

    void WriteHeaderBlock(std::string_view objPath);
    void WriteObjectCommentBlock(std::int32_t objectNumber, std::int32_t faceCount, std::int32_t vertexCount);
    // The three most frequent line forms are inline: they are written millions of times a level.
    void WriteVertexLine(float x, float y, float z) {
        ObjText.Commit(WriteVertexText(x, y, z, ObjText.Reserve(VertexLineRoom)));
    }
    // "v x y z r g b", the colour channels already scaled to 0..1.
    void WriteColouredVertexLine(float x, float y, float z, float r, float g, float b);
    // Vertex lines for `count` positions stored as little-endian float triples x, y, z at
    // `positions`, and texture lines for `count` pairs u, v at `coordinates`: the lines the single
    // forms give, a buffer's worth at a time, four lines' numbers at once where the processor
    // can. The caller has refused signalling NaNs.
    void WriteVertexLines(const char* positions, std::size_t count) {
        WriteLineRun<12, VertexLineRoom>(
            positions, count,
            [](const char* position, char* out) {
                float xyz[3];
                std::memcpy(xyz, position, 12);
                return WriteVertexText(xyz[0], xyz[1], xyz[2], out);
            },
            [](const char* fourPositions, char* out) {
                return WriteFourLines<3>(fourPositions, false, "v ", false, out);
            });
    }
    void WriteTexCoordLines(const char* coordinates, std::size_t count) {
        WriteLineRun<8, TexCoordLineRoom>(
            coordinates, count,
            [](const char* pair, char* out) {
                float uv[2];
                std::memcpy(uv, pair, 8);
                return WriteTexCoordText(uv[0], uv[1], out);
            },
            // The second of each pair, v, is written negated, and the line ends with a blank.
            [](const char* fourPairs, char* out) {
                return WriteFourLines<2>(fourPairs, true, "vt ", true, out);
            });
    }
    void WriteTexCoordLine(float u, float v) {
        ObjText.Commit(WriteTexCoordText(u, v, ObjText.Reserve(TexCoordLineRoom)));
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
    // Makes the face numbers first .. first + count - 1 quick to write: a sector's faces use them
    // over and over, in no order. Only a matter of speed; any number can be written without it.
    void PrepareFaceNumbers(std::int32_t first, std::int32_t count);
    void WriteBlankLine();
    void WriteMtlEntry(std::int32_t materialNumber, std::string_view textureName,
                       std::string_view textureExtension);
    // The entry of a material without a texture: the same lines up to the texture map, which it lacks.
    void WriteUntexturedMtlEntry(std::int32_t materialNumber);

private:
    // Longest fixed-size line: "v" and six numbers with their blanks, or a face line.
    static constexpr std::size_t MaxLineLength = 8 + 6 * (MaxFixed5Length + 1);
    static_assert(2 + 6 * (MaxFixed5Length + 1) + 2 + Fixed5Slack <= MaxLineLength);

    // Room for one line of the form, scratch of the number formatting included.
    static constexpr std::size_t VertexLineRoom = 2 + 3 * (MaxFixed5Length + 1) + 2 + Fixed5Slack;
    static constexpr std::size_t TexCoordLineRoom = 3 + 2 * (MaxFixed5Length + 1) + 2 + Fixed5Slack;

    static char* WriteVertexText(float x, float y, float z, char* out) {
        out = Put(out, "v ");
        out = FormatFixed5(x, out);
        *out++ = ' ';
        out = FormatFixed5(y, out);
        *out++ = ' ';
        out = FormatFixed5(z, out);
        return EndLine(out);
    }
    static char* WriteTexCoordText(float u, float v, char* out) {
        out = Put(out, "vt ");
        out = FormatFixed5(u, out);
        *out++ = ' ';
        out = FormatFixed5(-v, out);
        *out++ = ' ';
        return EndLine(out);
    }
    // Four lines of PerLine numbers each, formatted four at once from the floats at `records`:
    // `prefix`, the numbers with a blank between them (and after the last one when
    // `trailingBlank`), CR LF. Every second float is negated first when `negateOdd`. nullptr when
    // one of the numbers takes a rare form, for the caller to write the lines one by one.
    template <int PerLine, std::size_t PrefixLength>
    static char* WriteFourLines(const char* records, bool negateOdd, const char (&prefix)[PrefixLength],
                                bool trailingBlank, char* out) {
        number_text::TFixed5Words4 words[PerLine];
        if (!number_text::Fixed5WordsOfFours(records, PerLine, negateOdd, words)) return nullptr;
#pragma GCC unroll 12
        for (int value = 0; value < 4 * PerLine; ++value) {
            const number_text::TFixed5Words4& group = words[value / 4];
            const int at = value % 4;
            const bool lastOfLine = value % PerLine == PerLine - 1;
            if (value % PerLine == 0) out = Put(out, prefix);
            out = number_text::EmitFixed5(((group.Negative >> at) & 1) != 0, group.Integer[at],
                                          group.Decimals[at], out);
            if (!lastOfLine || trailingBlank) *out++ = ' ';
            if (lastOfLine) out = EndLine(out);
        }
        return out;
    }

    // Lines from `count` records of RecordSize bytes, as many as the buffer has room for between
    // two hand-overs: the position in the buffer stays in a register from line to line. `four`
    // writes four lines at once, or returns nullptr, having written nothing that counts, for
    // `line` to write them one by one.
    template <std::size_t RecordSize, std::size_t LineRoom, typename TLine, typename TFour>
    void WriteLineRun(const char* records, std::size_t count, TLine&& line, TFour&& four) {
        const bool fourAtOnce = number_text::HasFixed5Four();
        while (count > 0) {
            char* out = ObjText.Reserve(LineRoom);
            const std::size_t lines = std::min(count, ObjText.Room() / LineRoom);
            std::size_t i = 0;
            if (fourAtOnce) {
                for (; i + 4 <= lines; i += 4) {
                    if (char* end = four(records + i * RecordSize, out)) {
                        out = end;
                        continue;
                    }
                    for (std::size_t k = i; k < i + 4; ++k) out = line(records + k * RecordSize, out);
                }
            }
            for (; i < lines; ++i) out = line(records + i * RecordSize, out);
            ObjText.Commit(out);
            records += lines * RecordSize;
            count -= lines;
        }
    }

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
    static constexpr std::size_t FaceNumberSlots = 0x10000;
    const TNumberText& FaceNumber(std::int32_t value) {
        TNumberText& slot = FaceNumbers[static_cast<std::uint32_t>(value) & (FaceNumberSlots - 1)];
        if (slot.Value != value) [[unlikely]]
            FormatFaceNumber(slot, value);
        return slot;
    }
    static void FormatFaceNumber(TNumberText& slot, std::int32_t value);

    TOutputFile ObjText;
    TOutputFile MtlText;
    // Slot `value & 0xFFFF` holds the text of `value`: a sector's numbers span at most 65,536
    // consecutive values, so they never evict one another.
    std::unique_ptr<TNumberText[]> FaceNumbers = MakeFaceNumbers();
    static std::unique_ptr<TNumberText[]> MakeFaceNumbers();
};

}  // namespace vantris
