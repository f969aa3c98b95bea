/*
 * Formats the lines of the model and its material library into two output files. Lines of bounded
 * length are built in place between Reserve and Commit, while names and other text of open length
 * go through Append. The face lines take their numbers from a table of ready-made texts, which
 * PrepareFaceNumbers fills for a whole sector and a lookup fills one slot at a time when it
 * misses. The table therefore affects speed and not the text written.
 */
#include "output/obj/ObjWriter.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

#include "ProgramIdentity.h"
#include "platform/Paths.h"

namespace vantris {

void TObjWriter::Open(const std::string& objPath, const std::string& mtlPath, const TFileIdentity& source) {
    // The model has to be created first, because its identity is one of the two files the library
    // must not be.
    ObjText.Create(objPath, {source});
    // The library must not be written over the model through a link between their names.
    MtlText.Create(mtlPath, {source, ObjText.Identity()});
}

void TObjWriter::Close() {
    ObjText.Close();
    MtlText.Close();
}

// The library's name is derived here from the model's path, while Open takes the library's path
// separately; the caller has to pass paths that agree, or the "mtllib" line points elsewhere.
void TObjWriter::WriteHeaderBlock(std::string_view objPath) {
    ObjText.Append("# Model created using ");
    ObjText.Append(ProgramTitle);
    ObjText.Append(" by ");
    ObjText.Append(AuthorName);
    ObjText.Append("\r\n# ");
    ObjText.Append(AuthorWebAddress);
    ObjText.Append("\r\n\r\nmtllib ");
    ObjText.Append(platform::MtlLibraryNameBase(objPath));
    ObjText.Append(".mtl\r\n");
}

void TObjWriter::WriteObjectCommentBlock(std::int32_t objectNumber, std::int32_t faceCount,
                                         std::int32_t vertexCount) {
    // One reservation covers the whole block: its wording and three numbers of up to 11 characters
    // come to at most 76. Longer wording must still fit in MaxLineLength.
    char* out = ObjText.Reserve(MaxLineLength);
    out = Put(out, "# Object number ");
    out = EndLine(FormatInt32(objectNumber, out));
    out = Put(out, "# ");
    out = Put(FormatInt32(faceCount, out), " faces\r\n# ");
    out = Put(FormatInt32(vertexCount, out), " vertices\r\n\r\n");
    ObjText.Commit(out);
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

void TObjWriter::WriteMaterialUseLine(std::int32_t materialIndex) {
    char* out = ObjText.Reserve(MaxLineLength);
    // The name has to match the "newmtl texture" lines of the material entries, so the prefix
    // changes in all of them or in none.
    out = Put(out, "usemtl texture");
    ObjText.Commit(EndLine(FormatInt32(materialIndex, out)));
}

// The count must be a power of two, since the lookup masks a value to find its slot. Slot 0 starts
// with value 1, which belongs in slot 1, so its first lookup misses and formats the text.
std::unique_ptr<TObjWriter::TNumberText[]> TObjWriter::MakeFaceNumbers(std::size_t count) {
    std::unique_ptr<TNumberText[]> slots(new TNumberText[count]);
    // A value whose low bits differ from the slot's number can never be looked up there.
    for (std::size_t slot = 0; slot < count; ++slot)
        slots[slot] = {{}, 0, static_cast<std::int32_t>(slot ^ 1)};
    return slots;
}

// Text has room for 11 characters, exactly what "-2147483648" takes. Bytes past Length may be left
// over from an earlier number.
void TObjWriter::FormatFaceNumber(TNumberText& slot, std::int32_t value) {
    slot.Length = static_cast<std::uint8_t>(FormatInt32(value, slot.Text) - slot.Text);
    slot.Value = value;
}

// Fills the slots by counting up in decimal instead of formatting each number. For first 98 and
// count 4, the first run writes 98 and 99 and leaves the last digit one past '9'; the carry turns
// both digits to 0 and lengthens the text to "100"; the second run writes 100 and 101 and stops at
// 102. Returning early for other ranges is harmless, as lookups format what they miss.
void TObjWriter::PrepareFaceNumbers(std::int32_t first, std::int32_t count) {
    count = std::min<std::int32_t>(count, MaxFaceNumberSlots);
    // Positive numbers only, so that each text follows from the one before by a decimal increment.
    if (first <= 0 || count <= 0 || first > std::numeric_limits<std::int32_t>::max() - count) return;
    if (static_cast<std::size_t>(count) > std::size_t{FaceNumberMask} + 1) {
        // A count of 1,500 gives 2,048 slots and a mask of 2,047. The old texts are dropped with
        // the old table, which never shrinks.
        const std::size_t slots = std::bit_ceil(static_cast<std::size_t>(count));
        FaceNumbers = MakeFaceNumbers(slots);
        FaceNumberMask = static_cast<std::uint32_t>(slots - 1);
    }
    TNumberText text{};
    FormatFaceNumber(text, first);
    const std::int32_t end = first + count;
    while (true) {
        // The numbers up to the next one ending in 0 differ only in their last digit. Counted in
        // two words held in registers: byte stores into a copy on the stack would stall its loads.
        const int place = text.Length - 1;
        // In 64 bits: near the largest number the next multiple of ten is past it.
        const std::int64_t runEnd =
            std::min<std::int64_t>(end, std::int64_t{text.Value} + ('9' - text.Text[place]) + 1);
        std::uint64_t low, high;
        std::memcpy(&low, &text, 8);
        std::memcpy(&high, reinterpret_cast<const char*>(&text) + 8, 8);
        // On a little-endian machine, adding 1 shifted by 8 * place raises just the byte of the
        // last digit. Numbers of nine or ten digits have that byte in the second word, so the step
        // moves there. The byte goes no further than one past '9' and cannot spill into its
        // neighbour.
        const std::uint64_t lowStep = place < 8 ? std::uint64_t{1} << (8 * place) : 0;
        static_assert(offsetof(TNumberText, Value) == 12,
                      "the value fills the upper half of the second word");
        const std::uint64_t valueStep = std::uint64_t{1} << 32;
        const std::uint64_t highStep = (place < 8 ? 0 : std::uint64_t{1} << (8 * place - 64)) + valueStep;
        for (std::int64_t value = text.Value; value < runEnd; ++value, low += lowStep, high += highStep) {
            char* slot =
                reinterpret_cast<char*>(&FaceNumbers[static_cast<std::uint32_t>(value) & FaceNumberMask]);
            std::memcpy(slot, &low, 8);
            std::memcpy(slot + 8, &high, 8);
        }
        // The words are already one step past the run, so the text read back holds the next value,
        // with its last digit still to be carried unless the end is reached.
        std::memcpy(&text, &low, 8);
        std::memcpy(reinterpret_cast<char*>(&text) + 8, &high, 8);
        if (text.Value == end) return;
        // Carry into the places before the last.
        int carry = place;
        while (carry >= 0 && text.Text[carry] > '9') {
            text.Text[carry] = '0';
            if (--carry >= 0) ++text.Text[carry];
        }
        if (carry < 0) {
            // 9..9 became 10..0: one digit more.
            text.Text[text.Length++] = '0';
            text.Text[0] = '1';
        }
    }
}

void TObjWriter::WriteBlankLine() { ObjText.Append("\r\n"); }

void TObjWriter::WriteMtlEntry(std::int32_t materialNumber, std::string_view textureName,
                               std::string_view textureExtension) {
    // This entry ends in a blank line, so the texture map follows after a gap; it still belongs to
    // the material named last.
    WriteUntexturedMtlEntry(materialNumber);
    MtlText.Append("map_Kd ");
    MtlText.Append(textureName);
    MtlText.Append(textureExtension);
    MtlText.Append("\r\n\r\n");
}

void TObjWriter::WriteUntexturedMtlEntry(std::int32_t materialNumber) {
    char* out = MtlText.Reserve(MaxLineLength);
    out = Put(out, "newmtl texture");
    out = FormatInt32(materialNumber, out);
    MtlText.Commit(Put(out,
                       "\r\nKa 0.2 0.2 0.2\r\nKd 0.8 0.8 0.8\r\nKs 0 0 0\r\nNs 10\r\nd 1.0\r\nillum 4\r\n"
                       "\r\n"));
}

void TObjWriter::WriteLevelMtlEntry(std::int32_t materialNumber, const TLevelMaterial& material,
                                    std::string_view textureName, std::string_view textureExtension,
                                    bool textured) {
    // The wording and the material number take up to 67 characters beside the four fixed-point
    // numbers, hence the extra room.
    char* out = MtlText.Reserve(MaxLineLength + 64);
    out = Put(out, "newmtl texture");
    out = FormatInt32(materialNumber, out);
    out = Put(out, "\r\nKa 0 0 0\r\nKd ");
    for (int c = 0; c < 3; ++c) {
        if (c) *out++ = ' ';
        out = FormatFixed5(material.Colour[c], out);
    }
    out = Put(out, "\r\nKs 0 0 0\r\nd ");
    out = FormatFixed5(material.Alpha, out);
    out = Put(out, "\r\nillum 1\r\n");
    MtlText.Commit(out);
    if (textured) {
        MtlText.Append("map_Kd ");
        std::string name(textureName);
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count
        // as below 0x20 and be replaced.
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
        MtlText.Append(name);
        MtlText.Append(textureExtension);
        MtlText.Append("\r\n");
    }
    MtlText.Append("\r\n");
}

}  // namespace vantris
