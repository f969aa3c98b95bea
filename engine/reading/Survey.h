#pragma once
// A walk over a level's chunk tree that converts nothing. It finds three things, kept apart: what
// the level holds (version, flags, counts, materials, whatever stopped the walk), how its records
// fit each reading (the window programs' four layouts; the structured reading's sector layouts and
// triangle order), and, only when asked, how many meshes hold each triangle. It is the structured
// reading's own walk, moving past geometry by Size, so it reads a few words per chunk. What is
// decided from it, the reading of a file, is in ReadingChoice.h.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/ChunkTypes.h"
#include "stream/SectorLayout.h"

namespace vantris {

// Payload bytes the sector reader consumes under `layout` for V > 0 vertices and T triangles.
std::uint64_t SectorStructBytes(TVertexLayout layout, std::uint64_t vertices, std::uint64_t triangles);
// Layouts under which the reader consumes exactly `size` bytes; every one for V = 0, none for a
// negative count (the reader refuses those).
TLayoutSet LayoutsFittingSector(std::uint32_t size, std::int32_t vertices, std::int32_t triangles);

struct TSurveyedSector {
    std::int64_t Number = 0;   // as the conversion numbers sector Structs, from 1
    std::uint64_t Offset = 0;  // byte offset of the Struct's chunk header
    std::uint32_t Size = 0;
    std::int32_t Vertices = 0;
    std::int32_t Triangles = 0;
    TLayoutSet Fits = NoLayouts;
    TLayoutSet FitBefore = EveryLayout;   // layouts that every earlier sector fits
    std::optional<TSectorLayout> ReadAs;  // as the structured reading reads it; none: it cannot
};

// Data chunks skipped whole, by type; the survey keeps at most MaxListedChunkTypes types.
struct TSurveyedChunkType {
    std::uint32_t Type = 0;
    std::uint64_t Count = 0;
    std::uint64_t Bytes = 0;  // payload bytes of all of them
    std::uint64_t FirstOffset = 0;
};
inline constexpr std::size_t MaxListedChunkTypes = 64;

// A texture name the materials use: the first of its materials by number, at most
// MaterialsNamedPerTexture of them, and how many there are. A list of millions of repeats of one
// material is one entry, not millions.
struct TSurveyedTexture {
    std::string Name;
    std::vector<std::int32_t> FirstMaterials;
    std::uint64_t MaterialCount = 0;
};
inline constexpr std::size_t MaterialsNamedPerTexture = 8;

// Marks in TLevelContents::MaterialTextures for a material without a texture, and for an entry whose
// Material the walk did not reach.
inline constexpr std::int32_t MaterialUntextured = -1;
inline constexpr std::int32_t MaterialNotRead = -2;

// How the triangle order was decided.
enum class TOrderSource { Version, Data, Default };

// What the world holds, as the walk found it.
struct TLevelContents {
    std::uint64_t Length = 0;
    std::uint64_t Headers = 0;
    std::optional<std::uint32_t> Version;  // stamp of the World's header
    std::optional<std::uint32_t> WorldStructSize;
    std::optional<std::int32_t> WorldFlags;         // from a World Struct of a size whose flags are known
    std::optional<std::uint64_t> WorldFlagsOffset;  // byte of the flags in the file

    std::uint64_t Sectors = 0;
    std::uint64_t SectorsWithoutVertices = 0;
    std::uint64_t Vertices = 0;
    std::uint64_t Triangles = 0;
    std::int64_t Materials = 0;        // Material chunks
    std::int32_t ListedMaterials = 0;  // entries of the Material List
    // Texture names as the Material chunks give them, one per name; a repeated material shares
    // its original's, so a list of repeats costs 4 bytes an entry, as in the file.
    std::vector<std::string> TextureNames;
    // Per entry of the (latest) Material List, by number: the index of its texture name in
    // TextureNames, MaterialUntextured or MaterialNotRead.
    std::vector<std::int32_t> MaterialTextures;
    // A bit per material number (from the lowest bit of the first word on): some mesh uses it,
    // its number below the count of the list before it.
    std::vector<std::uint64_t> MaterialsInMeshes;
    std::uint64_t BinMeshes = 0;
    std::uint64_t Meshes = 0;
    std::uint64_t ListBinMeshes = 0;   // flags 0: triangle lists
    std::uint64_t StripBinMeshes = 0;  // flags 1: triangle strips
    std::uint64_t OtherBinMeshes = 0;
    std::vector<TSurveyedChunkType> PluginTypes;  // data chunks skipped, by first offset
    std::uint64_t UnlistedPluginChunks = 0;       // of types beyond MaxListedChunkTypes
    std::uint64_t UnlistedPluginBytes = 0;

    // Set when the walk had to stop: what was found and the byte where it was found.
    std::string Damage;
    std::uint64_t DamageOffset = 0;

    // The entries of MaterialTextures with a texture, without, and not read.
    struct TMaterialCounts {
        std::uint64_t Textured = 0;
        std::uint64_t Untextured = 0;
        std::uint64_t NotRead = 0;
    } MaterialCounts;
};

// How the world's records fit each way of reading them: the window programs' four layouts by
// each sector's size, and the structured reading's sector layouts and triangle order.
struct TLayoutFits {
    // The window programs' four layouts.
    TLayoutSet FittingLayouts = EveryLayout;       // layouts that every sector Struct fits
    std::optional<TVertexLayout> FlagsNamed;       // the one the World's flags name, when known
    std::optional<TSurveyedSector> FirstUnfit;     // first sector that fits no layout at all
    std::optional<TSurveyedSector> FirstConflict;  // first sector that fits none of FitBefore
    // For each layout, by its number, the first sector that does not fit it.
    std::array<std::optional<TSurveyedSector>, 4> FirstMisfit;

    // The structured reading.
    std::optional<TSectorLayout> FlaggedLayout;  // as the World's flags give it
    std::optional<TSectorLayout> SectorLayout;   // of the first sector with vertices
    bool MixedLayouts = false;                   // later sectors are read otherwise
    std::uint64_t FlagDisagreements = 0;         // sectors whose size overrules the flags
    std::optional<TSurveyedSector> FirstFlagDisagreement;
    std::optional<TSurveyedSector> FirstUnreadable;  // fits neither the flags nor the four layouts
    bool MaterialLast = false;                       // triangle records end with the material word
    TOrderSource OrderSource = TOrderSource::Version;
};

// The triangles of sectors with vertices by how many meshes of a listed material hold them. The
// structured reading writes each triangle held once, under the first mesh that holds it; the
// window programs' reading under every mesh that holds it.
struct TFaceCoverage {
    bool Counted = false;
    std::uint64_t WrittenOnce = 0;  // held by one mesh
    std::uint64_t NotWritten = 0;
    std::uint64_t InSeveralMeshes = 0;
};

// What a survey finds: the three side by side. The faces only when asked for.
struct TLevelSurvey {
    TLevelContents Contents;
    TLayoutFits Layouts;
    TFaceCoverage Faces;
};

struct TSurveyOptions {
    bool CountFaces = false;  // a second walk that reads triangles and mesh indices
};

// Raises TRunError when the file cannot be opened or its length asked; damage only stops the
// walk and is recorded in Contents.Damage.
TLevelSurvey SurveyLevel(const std::string& path, const TSurveyOptions& options = {});

// The texture names of the textured materials, each name once, in the order of its first material.
std::vector<TSurveyedTexture> TexturesInUse(const TLevelContents& contents);

}  // namespace vantris
