/*
 * Follows the tree walk through a World, giving chunks their roles and keeping what the World, its
 * Material List and the latest Atomic Section have said so far. Enter, Data and Leave check the
 * structure, while the Read methods take payloads and fill the fields that later steps use. Order
 * matters: Enter must see the World before ReadWorldStruct, which needs the version, and
 * ReadMaterialList must run before the list's Materials are entered. Whatever breaks the expected
 * structure goes to RaiseDamage with its byte offset.
 */
#include "reading/WorldTracker.h"

#include <cstring>
#include <string>

namespace vantris {

TChunkRole RoleOf(const TWalkedChunk& chunk) {
    switch (chunk.Header.Type) {
        case ChunkStruct:
            // Only a first child can be one of the known Structs; a later one under the same
            // parent is Other.
            if (chunk.Index != 0) return TChunkRole::Other;
            if (chunk.ParentType == ChunkWorld) return TChunkRole::WorldStruct;
            if (chunk.ParentType == ChunkMaterialList) return TChunkRole::MaterialListStruct;
            if (chunk.ParentType == ChunkAtomicSection) return TChunkRole::SectorStruct;
            return TChunkRole::Other;
        case ChunkString:
            // Index is not tested, so every String of the Texture gets this role; TakeName lets
            // only the first after a Material pass as its name.
            return chunk.ParentType == ChunkTexture && chunk.GrandparentType == ChunkMaterial
                       ? TChunkRole::TextureName
                       : TChunkRole::Other;
        case ChunkBinMesh:
            return chunk.ParentType == ChunkExtension && chunk.GrandparentType == ChunkAtomicSection
                       ? TChunkRole::SectorBinMesh
                       : TChunkRole::Other;
        case ChunkMaterial:
            return chunk.ParentType == ChunkMaterialList ? TChunkRole::ListedMaterial : TChunkRole::Other;
        default:
            return TChunkRole::Other;
    }
}

void TWorldTracker::Enter(const TWalkedChunk& chunk) {
    if (chunk.Header.Type == ChunkWorld) {
        Stamp = chunk.Header.Version;
        Version = VersionOfStamp(Stamp);
    } else if (chunk.Header.Type == ChunkAtomicSection) {
        // Kept for the message in CheckSectorStructFirst, which is handed the child and not the
        // section.
        AtomicAt = chunk.Offset;
    } else if (RoleOf(chunk) == TChunkRole::ListedMaterial) {
        EnterMaterial(chunk);
    }
    CheckSectorStructFirst(chunk);
}

// A section's first child may be a container or a data chunk, so both Enter and Data make this
// check.
void TWorldTracker::Data(const TWalkedChunk& chunk) { CheckSectorStructFirst(chunk); }

void TWorldTracker::Leave(const TWalkedChunk& chunk) {
    // Counted, so that a list of millions of repeats is not read again to find none left.
    if (chunk.Header.Type == ChunkMaterialList && OwnEntriesLeft > 0) {
        // Every -1 before NextEntry already has its Material, so the search can start there. With
        // entries -1, -1, 0 and a single Material it names material 1.
        for (std::size_t i = NextEntry; i < Entries.size(); ++i)
            if (Entries[i] == -1)
                RaiseDamage("damaged: the Material List at byte " + std::to_string(chunk.Offset) + " lists " +
                            std::to_string(Entries.size()) + " materials, but material " + std::to_string(i) +
                            " has no Material chunk");
    } else if (chunk.Header.Type == ChunkAtomicSection && chunk.Children == 0) {
        RaiseDamage("damaged: the Atomic Section at byte " + std::to_string(chunk.Offset) +
                    " holds no sector Struct");
    }
}

// An Atomic Section begins with its sector Struct.
void TWorldTracker::CheckSectorStructFirst(const TWalkedChunk& chunk) const {
    if (chunk.ParentType != ChunkAtomicSection || chunk.Index != 0 || chunk.Header.Type == ChunkStruct)
        return;
    if (chunk.Header.Type == ChunkAtomicSection)
        RaiseDamage("damaged: the Atomic Section at byte " + std::to_string(chunk.Offset) +
                    " holds no sector Struct");
    RaiseDamage("damaged: the Atomic Section at byte " + std::to_string(AtomicAt) + " begins with a " +
                ChunkName(chunk.Header.Type) + " instead of its sector Struct");
}

void TWorldTracker::ReadWorldStruct(TSourceReader& reader, const TWalkedChunk& chunk) {
    const auto offset = WorldFlagsOffsetForSize(chunk.Header.Size);
    // Flags and FlaggedLayout then stay as they were; while they are unset, Fit goes by the sector
    // sizes alone.
    if (!offset) return;
    reader.MoveTo(chunk.Payload() + *offset);
    Flags = reader.ReadUInt32();
    FlagsOffset = chunk.Payload() + *offset;
    FlaggedLayout = LayoutOfWorldFlags(*Flags, Version);
}

namespace {
// A list entry of a material of its own (-1), as an unsigned word.
constexpr std::uint32_t OwnEntry = 0xFFFFFFFF;
}  // namespace

void TWorldTracker::ReadMaterialList(TSourceReader& reader, const TWalkedChunk& chunk) {
    // Also keeps Size - 4 below from wrapping around.
    if (chunk.Header.Size < 4) RaiseDamage(DamagedChunk(chunk) + " holds no material count");
    const std::int32_t count = reader.ReadInt32();
    // A Size of 16 has room for (16 - 4) / 4 = 3 entries. The negative test comes first because
    // the cast would make such a count huge.
    if (count < 0 || static_cast<std::uint64_t>(count) > (chunk.Header.Size - 4) / 4)
        RaiseDamage(DamagedChunk(chunk) + " lists " + std::to_string(count) +
                    " materials, but holds room for " + std::to_string((chunk.Header.Size - 4) / 4));
    Entries.resize(static_cast<std::size_t>(count));
    OwnEntriesLeft = 0;
    // A run at a time from the read block: a list may hold millions of entries.
    std::size_t i = 0;
    reader.ReadInt32Runs(static_cast<std::size_t>(count), [&](const char* values, std::size_t length) {
        std::int32_t* const entries = Entries.data() + i;
        std::memcpy(entries, values, 4 * length);
        // Tested a run at a time, in 32 bits and without a branch, so that the compiler can test
        // several entries at once; the message looks for the entry.
        const auto first = static_cast<std::uint32_t>(i);
        std::uint32_t wrong = 0;
        std::uint32_t own = 0;
        for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(length); ++k) {
            const auto entry = static_cast<std::uint32_t>(entries[k]);
            own += entry == OwnEntry;
            // A repeat names an earlier entry: as unsigned, every negative one is larger.
            wrong |= (entry != OwnEntry) & (entry >= first + k);
        }
        // Repeats the test above entry by entry to name the first wrong one, so the two conditions
        // must stay equivalent.
        if (wrong)
            for (std::size_t k = 0; k < length; ++k)
                if (const std::int32_t entry = entries[k];
                    entry != -1 && static_cast<std::uint32_t>(entry) >= static_cast<std::uint32_t>(i + k))
                    RaiseDamage(DamagedChunk(chunk) + ": material " + std::to_string(i + k) +
                                " repeats material " + std::to_string(entry) +
                                ", which is not an earlier one");
        OwnEntriesLeft += own;
        // Advanced last: the entry pointer, the comparison and the message all count from the
        // start of the run.
        i += length;
    });
    NextEntry = 0;
}

// One forward pass is enough: -1, 0, 1, -1, 3 becomes -1, 0, 0, -1, 3. The indexing stays in
// bounds because ReadMaterialList has refused entries that do not name an earlier one.
void TWorldTracker::ResolveRepeats() {
    // An entry repeats an earlier one, already resolved when it is a repeat itself.
    for (std::int32_t& entry : Entries)
        if (entry >= 0 && Entries[static_cast<std::size_t>(entry)] >= 0)
            entry = Entries[static_cast<std::size_t>(entry)];
}

// Gives the Material the next entry of -1, passing over repeats, which have no chunk of their own.
// With entries -1, 0, -1 the second Material gets number 2, its place in the list.
void TWorldTracker::EnterMaterial(const TWalkedChunk& chunk) {
    while (NextEntry < Entries.size() && Entries[NextEntry] != -1) ++NextEntry;
    // Reached as well when no list has been read and Entries is empty.
    if (NextEntry >= Entries.size())
        RaiseDamage("damaged: the Material at byte " + std::to_string(chunk.Offset) +
                    " is one more than its Material List lists");
    MaterialNumber = static_cast<std::int32_t>(NextEntry++);
    --OwnEntriesLeft;
    // Arms TakeName for this Material, whether or not the one before ever had a name.
    NamePending = true;
}

TSectorHead TWorldTracker::ReadSectorHead(TSourceReader& reader, const TWalkedChunk& chunk) {
    // Three counts of 4 bytes each are read below.
    if (chunk.Header.Size < 12)
        RaiseDamage("damaged: the sector Struct at byte " + std::to_string(chunk.Offset) + " holds only " +
                    std::to_string(chunk.Header.Size) + " bytes, too few for its counts");
    TSectorHead head;
    // This word is not kept, but must be read to reach the two after it.
    reader.ReadInt32();
    head.Triangles = reader.ReadInt32();
    head.Vertices = reader.ReadInt32();
    // Negative counts are returned as they stand; FitSector gives them no layout.
    return head;
}

}  // namespace vantris
