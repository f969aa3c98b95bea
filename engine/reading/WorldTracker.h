#pragma once
// Where the structured walk stands in a World: the role of each chunk by its place in the tree,
// the version, the format flags, the Material List with its count and the Material being read,
// and the head of each sector. The survey and the structured conversion each walk with one, so
// they read every chunk alike and find the same damage with the same words.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reading/StructuredWalk.h"
#include "reading/WorldFormat.h"
#include "stream/SourceReader.h"

namespace vantris {

// What a chunk is to the world, by its type and its place in the tree.
enum class TChunkRole {
    Other,
    WorldStruct,         // Struct #0 under the World: the format flags
    MaterialListStruct,  // Struct #0 under the Material List: count and entries
    SectorStruct,        // Struct #0 under an Atomic Section: the sector
    TextureName,         // String under a Texture under a Material
    SectorBinMesh,       // Bin Mesh under an Extension under an Atomic Section
    ListedMaterial,      // Material under the Material List
};
TChunkRole RoleOf(const TWalkedChunk& chunk);

// The three counts at the start of a sector Struct that the reading needs.
struct TSectorHead {
    std::int32_t Triangles = 0;
    std::int32_t Vertices = 0;
};

class TWorldTracker {
public:
    // Calls from the visitor's Enter, Data (before reading the chunk) and Leave: the version, the
    // numbering of the listed Materials, and the checks of the tree that need no payload.
    void Enter(const TWalkedChunk& chunk);
    void Data(const TWalkedChunk& chunk);
    void Leave(const TWalkedChunk& chunk);

    // Reads the World Struct's format flags, when its size is one whose flags are known.
    void ReadWorldStruct(TSourceReader& reader, const TWalkedChunk& chunk);
    // Reads the Material List's count and entries; counts are checked against the bytes there
    // before anything is reserved.
    void ReadMaterialList(TSourceReader& reader, const TWalkedChunk& chunk);
    // Points each repeated entry at the material of its own that it repeats, through repeats of
    // repeats; the list's numbering of its Materials stays as it was.
    void ResolveRepeats();
    // Reads a sector Struct's counts; the reader is left after them.
    static TSectorHead ReadSectorHead(TSourceReader& reader, const TWalkedChunk& chunk);
    // How the sector is read: in the flags' layout when its size fits it, else in the window
    // layout its size fits; none when neither does.
    TSectorFit Fit(const TWalkedChunk& sector, const TSectorHead& head) const {
        return FitSector(FlaggedLayout, sector.Header.Size, head.Vertices, head.Triangles);
    }
    // The texture name of the Material being read is taken: later Strings are not its name.
    bool TakeName() {
        const bool pending = NamePending;
        NamePending = false;
        return pending;
    }

    std::uint32_t Stamp = 0;    // of the World's header
    std::uint32_t Version = 0;  // as VersionOfStamp gives it
    std::optional<std::uint32_t> Flags;
    std::optional<std::uint64_t> FlagsOffset;  // byte of the flags in the file
    std::optional<TSectorLayout> FlaggedLayout;
    // Of the Material List: -1 for a material of its own, or the number of the earlier one it repeats.
    std::vector<std::int32_t> Entries;
    std::int32_t MaterialNumber = -1;  // of the latest listed Material, counted from 0
    bool NamePending = false;          // the latest listed Material has had no texture name yet

private:
    void EnterMaterial(const TWalkedChunk& chunk);
    void CheckSectorStructFirst(const TWalkedChunk& chunk) const;

    std::size_t NextEntry = 0;
    std::size_t OwnEntriesLeft = 0;  // entries of the list (-1) that no Material has filled yet
    std::uint64_t AtomicAt = 0;      // offset of the latest Atomic Section
};

}  // namespace vantris
