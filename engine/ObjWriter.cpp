/*
 * Turns numbers and names into the CR LF lines of an OBJ model and its MTL library. The short line
 * forms reserve a worst-case length in the output buffer, build their text through a moving `out`
 * pointer and commit the end they reach; names and paths go through Append, which takes text of
 * any length. Reserved text does not count until it is committed, so nothing else may be appended
 * to that file in between. Open comes before the first line, and Close hands over what is still
 * buffered.
 */
#include "ObjWriter.h"

#include "NumberFormat.h"
#include "ProgramIdentity.h"

namespace vantris {

namespace {

// Longest fixed-size line: "v" and six numbers with their blanks, or a face line.
constexpr std::size_t MaxLineLength = 8 + 6 * (MaxFixed5Length + 1);

// No bounds check and no NUL: the caller's Reserve must already cover the text.
inline char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

inline char* EndLine(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

}  // namespace

// `maps\town` and `C:town` both give `town`; an extension stays, and a path ending in a separator
// gives an empty name. The result points into `objPath` and lives no longer than that text.
std::string_view MtlLibraryNameBase(std::string_view objPath) {
    const auto separator = objPath.find_last_of("\\:");
    return separator == std::string_view::npos ? objPath : objPath.substr(separator + 1);
}

// The OBJ file comes first because its identity can only be asked once its handle is open.
void TObjWriter::Open(const std::string& objPath, const std::string& mtlPath, const TFileIdentity& source) {
    ObjText.Create(objPath, {source});
    // The library must not be written over the model through a link between their names.
    MtlText.Create(mtlPath, {source, ObjText.Identity()});
}

// Failed writes surface here as errors, while the destructors ignore them, so a run that must
// report a full disk has to get this far.
void TObjWriter::Close() {
    ObjText.Close();
    MtlText.Close();
}

void TObjWriter::WriteHeaderBlock(std::string_view objPath) {
    ObjText.Append("# Model created using Vantris v0.2.1 by ");
    ObjText.Append(AuthorName);
    ObjText.Append("\r\n# ");
    ObjText.Append(AuthorWebAddress);
    ObjText.Append("\r\n\r\nmtllib ");
    ObjText.Append(MtlLibraryNameBase(objPath));
    ObjText.Append(".mtl\r\n");
}

// Three numbers of at most 11 characters and the fixed words come to 76 bytes, well inside one
// line's room.
void TObjWriter::WriteObjectCommentBlock(std::int32_t objectNumber, std::int32_t faceCount,
                                         std::int32_t vertexCount) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "# Object number ");
    out = EndLine(FormatInt32(objectNumber, out));
    out = Put(out, "# ");
    out = Put(FormatInt32(faceCount, out), " faces\r\n# ");
    out = Put(FormatInt32(vertexCount, out), " vertices\r\n\r\n");
    ObjText.Commit(out);
}

// The values 1, -0.5 and 2.25 give `v 1.00000 -0.50000 2.25000`.
void TObjWriter::WriteVertexLine(float x, float y, float z) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "v ");
    out = FormatFixed5(x, out);
    *out++ = ' ';
    out = FormatFixed5(y, out);
    *out++ = ' ';
    out = FormatFixed5(z, out);
    ObjText.Commit(EndLine(out));
}

// The last channel stays outside the loop so that no blank precedes the line end. At its longest
// the line takes 2 + 6 * 44 + 5 + 2 = 273 of the 278 bytes reserved.
void TObjWriter::WriteColouredVertexLine(float x, float y, float z, float r, float g, float b) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "v ");
    for (float value : {x, y, z, r, g}) {
        out = FormatFixed5(value, out);
        *out++ = ' ';
    }
    out = FormatFixed5(b, out);
    ObjText.Commit(EndLine(out));
}

// v is written negated and a blank follows it: 0.5 and 0.25 give `vt 0.50000 -0.25000 ` before the
// CR LF.
void TObjWriter::WriteTexCoordLine(float u, float v) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "vt ");
    out = FormatFixed5(u, out);
    *out++ = ' ';
    out = FormatFixed5(-v, out);
    *out++ = ' ';
    ObjText.Commit(EndLine(out));
}

void TObjWriter::WriteSmoothingLine(std::int32_t groupNumber) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "s ");
    ObjText.Commit(EndLine(FormatInt32(groupNumber, out)));
}

void TObjWriter::WriteGroupLine(std::int32_t objectNumber) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "g Object_");
    ObjText.Commit(EndLine(FormatInt32(objectNumber, out)));
}

void TObjWriter::WriteGroupLine(std::int32_t objectNumber, std::int32_t meshNumber) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "g Object_");
    out = FormatInt32(objectNumber, out);
    *out++ = '_';
    ObjText.Commit(EndLine(FormatInt32(meshNumber, out)));
}

// The name must match the `newmtl` line of WriteMtlEntry, so both need the same number for one
// material.
void TObjWriter::WriteMaterialUseLine(std::int32_t materialIndex) {
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "usemtl texture");
    ObjText.Commit(EndLine(FormatInt32(materialIndex, out)));
}

namespace {
// A power of two, so that masking with one less picks the slot.
constexpr std::size_t FaceNumberSlots = 0x10000;
}

// The low 16 bits choose the slot and Value tells whose text it holds: 70000 falls on slot 4464,
// and displaces 4464 if that was there. The reference therefore holds its text only until another
// number claims the slot.
const TObjWriter::TNumberText& TObjWriter::FaceNumber(std::int32_t value) {
    TNumberText& slot = FaceNumbers[static_cast<std::uint32_t>(value) & (FaceNumberSlots - 1)];
    if (slot.Value != value) [[unlikely]] {
        // At most 11 characters, a sign and ten digits, which just fill Text.
        slot.Length = static_cast<std::uint8_t>(FormatInt32(value, slot.Text) - slot.Text);
        slot.Value = value;
    }
    return slot;
}

void TObjWriter::WriteFaceLine(std::int32_t v1, std::int32_t v2, std::int32_t v3) {
    if (!FaceNumbers) [[unlikely]] {
        // This `new` leaves the slots uninitialised, so each must get a Value before the first
        // lookup compares it.
        FaceNumbers.reset(new TNumberText[FaceNumberSlots]);
        // A value whose low 16 bits differ from the slot's number can never be looked up there.
        for (std::size_t slot = 0; slot < FaceNumberSlots; ++slot)
            FaceNumbers[slot] = {{}, 0, static_cast<std::int32_t>(slot ^ 1)};
    }
    // 1 + 3 * 24 + 16 + 2 = 91 bytes; the 16 allow for the last whole-slot copy running past its
    // digits.
    static_assert(1 + 3 * (2 + 2 * MaxInt32Length) + sizeof(TNumberText) + 2 <= MaxLineLength);
    char* out = ObjText.Reserve(MaxLineLength);
    *out++ = 'f';
    for (std::int32_t vertex : {v1, v2, v3}) {
        // A copy in registers: stores into the line cannot make the compiler load the slot again.
        const TNumberText text = FaceNumber(vertex);
        *out = ' ';
        // Copies all 16 bytes, digits first; the surplus is overwritten by what follows, so the
        // slash must be stored after this copy. For 12 the slash lands at out[3], the second copy
        // starts at out[4], and `out` moves on by 6 for ` 12/12`.
        std::memcpy(out + 1, &text, sizeof text);
        out[1 + text.Length] = '/';
        std::memcpy(out + 2 + text.Length, &text, sizeof text);
        out += 2 + 2 * std::size_t{text.Length};
    }
    ObjText.Commit(EndLine(out));
}

void TObjWriter::WriteBlankLine() { ObjText.Append("\r\n"); }

void TObjWriter::WriteMtlEntry(std::int32_t materialNumber, std::string_view textureName,
                               std::string_view textureExtension) {
    char* out = MtlText.Reserve(MaxLineLength);
    out = Put(out, "newmtl texture");
    out = FormatInt32(materialNumber, out);
    // Commit before the appends, because Append continues from the committed end and may flush the
    // buffer.
    MtlText.Commit(Put(out,
                       "\r\nKa 0.2 0.2 0.2\r\nKd 0.8 0.8 0.8\r\nKs 0 0 0\r\nNs 10\r\nd 1.0\r\nillum 4\r\n"
                       "\r\nmap_Kd "));
    MtlText.Append(textureName);
    MtlText.Append(textureExtension);
    MtlText.Append("\r\n\r\n");
}

}  // namespace vantris
