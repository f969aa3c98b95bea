#pragma once
// A quick walk over a level's chunk headers that converts nothing: which vertex layouts fit its
// sector Structs, and what the level holds. The walk takes the conversion's turns (the same leaf
// list, the same pending flags) but moves past sector Structs and Bin Meshes by their Size, so it
// reads a few words per chunk instead of the geometry.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChunkTypes.h"

namespace vantris {

// The two layout switches (HasNormals, HasExtraUV) as one value: normals + 2 * extra UV.
enum class TVertexLayout : std::uint8_t { Plain = 0, Normals = 1, ExtraUV = 2, Both = 3 };

inline constexpr std::array<TVertexLayout, 4> AllVertexLayouts{
    TVertexLayout::Plain, TVertexLayout::Normals, TVertexLayout::ExtraUV, TVertexLayout::Both};

inline bool LayoutHasNormals(TVertexLayout layout) { return (static_cast<int>(layout) & 1) != 0; }
inline bool LayoutHasExtraUV(TVertexLayout layout) { return (static_cast<int>(layout) & 2) != 0; }
inline TVertexLayout LayoutOf(bool normals, bool extraUV) {
    return static_cast<TVertexLayout>((normals ? 1 : 0) | (extraUV ? 2 : 0));
}
// "plain", "normals", "extra-uv" or "both".
const char* LayoutName(TVertexLayout layout);

// A set of layouts, bit i for the layout numbered i.
using TLayoutSet = std::uint8_t;
inline constexpr TLayoutSet NoLayouts = 0;
inline constexpr TLayoutSet EveryLayout = 0xF;
inline TLayoutSet LayoutBit(TVertexLayout layout) {
    return static_cast<TLayoutSet>(1u << static_cast<unsigned>(layout));
}

// Format flags of the World Struct that name the optional per-vertex blocks.
inline constexpr std::int32_t WorldFlagNormals = 0x10;
inline constexpr std::int32_t WorldFlagExtraUV = 0x80;
// Offset of the format flags in the World Struct's payload.
inline constexpr std::uint64_t WorldFlagsOffset = 36;

// Payload bytes the sector reader consumes under `layout` for V > 0 vertices and T triangles.
std::uint64_t SectorStructBytes(TVertexLayout layout, std::uint64_t vertices, std::uint64_t triangles);
// Layouts under which the reader consumes exactly `size` bytes; every one for V = 0, none for a
// negative count (the reader refuses those).
TLayoutSet LayoutsFittingSector(std::uint32_t size, std::int32_t vertices, std::int32_t triangles);

struct TSurveyedSector {
    std::int64_t Number = 0;    // as the conversion numbers sector Structs, from 1
    std::uint64_t Offset = 0;   // byte offset of the Struct's chunk header
    std::uint32_t Size = 0;
    std::int32_t Vertices = 0;
    std::int32_t Triangles = 0;
    TLayoutSet Fits = NoLayouts;
    TLayoutSet FitBefore = EveryLayout;  // layouts that every earlier sector fits
};

struct TSurveyedChunkType {
    std::uint32_t Type = 0;
    std::uint64_t Count = 0;
    std::uint64_t FirstOffset = 0;
};

struct TSurveyedTexture {
    std::int32_t Material = 0;
    std::string Name;
};

struct TLevelSurvey {
    std::uint64_t Length = 0;
    std::uint64_t Headers = 0;
    std::optional<std::uint32_t> Version;      // stamp of the first chunk header
    std::optional<std::int32_t> WorldFlags;    // from the first World's Struct
    std::uint64_t Sectors = 0;
    std::uint64_t SectorsWithoutVertices = 0;
    std::uint64_t Vertices = 0;
    std::uint64_t Triangles = 0;
    std::int64_t Materials = 0;                // Material headers
    std::vector<TSurveyedTexture> Textures;    // in stream order
    std::uint64_t BinMeshes = 0;
    std::uint64_t Meshes = 0;
    std::uint64_t ListBinMeshes = 0;           // flags 0: triangle lists
    std::uint64_t StripBinMeshes = 0;          // flags 1: triangle strips
    std::uint64_t OtherBinMeshes = 0;
    std::vector<TSurveyedChunkType> UnknownTypes;  // entered without being known, by first offset

    TLayoutSet FittingLayouts = EveryLayout;   // layouts that every sector Struct fits
    std::optional<TSurveyedSector> FirstUnfit;     // first sector that fits no layout at all
    std::optional<TSurveyedSector> FirstConflict;  // first sector that fits none of FitBefore
    // For each layout, by its number, the first sector that does not fit it.
    std::array<std::optional<TSurveyedSector>, 4> FirstMisfit;

    // Set when the walk had to stop: the run's message for it and the header where it happened.
    std::string Damage;
    std::uint64_t DamageOffset = 0;
};

// Raises TRunError when the file cannot be opened or its length asked; a damaged stream only
// stops the walk and is recorded in Damage.
TLevelSurvey SurveyLevel(const std::string& path, TLeafList leafTypes = VantrisLeafTypes);

// The layout that every sector fits. When several do (no sector has vertices), the World's format
// flags choose, else plain. None when no layout fits every sector.
std::optional<TVertexLayout> ChooseLayout(const TLevelSurvey& survey);

}  // namespace vantris
