/*
 * Judges the first chunk header of a source before the walk goes below it, and words the damage
 * that the walk raises. CheckWorldHeader goes from the emptiest source to a World that is cut
 * short, so the message names the first test that failed.
 */
#include "reading/StructuredWalk.h"

#include "RunError.h"

namespace vantris {

bool IsStructuredContainer(std::uint32_t type) { return IsContainerType(type); }

void RaiseDamage(const std::string& message) { throw TRunError(TRunErrorKind::Damaged, message); }

std::string DamagedChunk(const TWalkedChunk& chunk) {
    return "damaged: the " + ChunkName(chunk.Header.Type) + " at byte " + std::to_string(chunk.Offset);
}

std::string CutShortMessage(std::uint64_t end, std::uint64_t length) {
    return "cut short: the World at byte 0 says it ends at byte " + std::to_string(end) +
           ", but the file ends at byte " + std::to_string(length);
}

void CheckWorldHeader(const TChunkHeader& world, std::uint64_t length, std::string* cut) {
    if (length == 0) RaiseDamage("not a RenderWare world: the source holds no bytes");
    // WalkWorld passes an empty header for a source this short, so this has to throw before the
    // type is looked at.
    if (length < ChunkHeaderSize)
        RaiseDamage("not a RenderWare world: the source holds only " + std::to_string(length) +
                    " bytes, fewer than one chunk header");
    // Files a user may well take for a level, named for what they are.
    constexpr std::uint32_t ChunkClump = 0x10;
    constexpr std::uint32_t ZipSignature = 0x04034B50;  // "PK\3\4"
    if (world.Type == ChunkClump)
        RaiseDamage(
            "not a RenderWare world: it is a model (the first chunk at byte 0 is a Clump, type 0x10, as in "
            "a .dff file); a level's geometry is in its .bsp file");
    if (world.Type == ZipSignature)
        RaiseDamage(
            "not a RenderWare world: it is a ZIP archive (\"PK\" at byte 0); unpack it and convert the .bsp "
            "files inside");
    if (world.Type != ChunkWorld)
        RaiseDamage("not a RenderWare world: the first chunk at byte 0 has type " + HexNumber(world.Type) +
                    " (a World is " + HexNumber(ChunkWorld) + ")");
    // Size counts the payload alone, hence the added header; bytes after the World's end are
    // accepted.
    const std::uint64_t end = ChunkHeaderSize + world.Size;
    if (end <= length) return;
    // RaiseDamage does not return, so a null `cut` is never written through below.
    if (!cut) RaiseDamage(CutShortMessage(end, length));
    *cut = CutShortMessage(end, length);
}

}  // namespace vantris
