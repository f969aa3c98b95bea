#pragma once
// Chunk types of the RenderWare binary stream that the walk and the texture dictionary single
// out, their names, and the leaf lists of the two programs. Types are only ever compared for
// equality.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vantris {

inline constexpr std::uint32_t ChunkStruct = 0x1;
inline constexpr std::uint32_t ChunkString = 0x2;
inline constexpr std::uint32_t ChunkExtension = 0x3;
inline constexpr std::uint32_t ChunkTexture = 0x6;
inline constexpr std::uint32_t ChunkMaterial = 0x7;
inline constexpr std::uint32_t ChunkMaterialList = 0x8;
inline constexpr std::uint32_t ChunkAtomicSection = 0x9;
inline constexpr std::uint32_t ChunkPlaneSection = 0xA;
inline constexpr std::uint32_t ChunkWorld = 0xB;
inline constexpr std::uint32_t ChunkTextureNative = 0x15;
inline constexpr std::uint32_t ChunkTextureDictionary = 0x16;
inline constexpr std::uint32_t ChunkCollisionPlg = 0x11D;
inline constexpr std::uint32_t ChunkMaterialEffectsPlg = 0x120;
// A plugin chunk that only Vantris knows to be plain data; VantrisClassic reads into it.
inline constexpr std::uint32_t ChunkPlugin129 = 0x129;
inline constexpr std::uint32_t ChunkBinMesh = 0x50E;
inline constexpr std::uint32_t ChunkPlugin0294AF01 = 0x0294AF01;
inline constexpr std::uint32_t ChunkPlugin0294AF04 = 0x0294AF04;

inline constexpr std::array<std::uint32_t, 7> VantrisLeafTypes{
    ChunkStruct,    ChunkString,         ChunkCollisionPlg,  ChunkMaterialEffectsPlg,
    ChunkPlugin129, ChunkPlugin0294AF01, ChunkPlugin0294AF04};

inline constexpr std::array<std::uint32_t, 6> VantrisClassicLeafTypes{
    ChunkStruct,         ChunkString,        ChunkCollisionPlg, ChunkMaterialEffectsPlg,
    ChunkPlugin0294AF01, ChunkPlugin0294AF04};

// The containers of a world stream: the types the walk is meant to enter, as opposed to unknown
// types that it enters only because they are not on the leaf list.
inline bool IsContainerType(std::uint32_t type) {
    switch (type) {
        case ChunkExtension:
        case ChunkTexture:
        case ChunkMaterial:
        case ChunkMaterialList:
        case ChunkAtomicSection:
        case ChunkPlaneSection:
        case ChunkWorld:
            return true;
        default:
            return false;
    }
}

// Which stream a message is about: each names only its own types, so that a world's messages
// call a 0x15 chunk by its number, and a dictionary's a 0x6 one.
enum class TChunkNaming { World, Dictionary };

// "World", "Bin Mesh", "Texture Native", ..., or "chunk of type 0x1234" for a type the stream
// does not name.
std::string ChunkName(std::uint32_t type, TChunkNaming naming = TChunkNaming::World);
// "0x50E".
std::string HexNumber(std::uint64_t value);

using TLeafList = std::span<const std::uint32_t>;

inline bool IsLeaf(TLeafList leafTypes, std::uint32_t type) {
    for (std::uint32_t leaf : leafTypes)
        if (leaf == type) return true;
    return false;
}

}  // namespace vantris
