/*
 * Puts chunk types into words for messages by a linear search of one constant table, filtered by
 * the stream the message is about, with the hexadecimal number as fallback.
 */
#include "stream/ChunkTypes.h"

#include <cstdio>

namespace vantris {

std::string HexNumber(std::uint64_t value) {
    // The longest result is "0x", 16 digits and the terminator, 19 bytes, so nothing is cut off.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

namespace {

struct TNamedType {
    std::uint32_t Type;
    const char* Name;
    bool InWorld;       // named in a world's messages
    bool InDictionary;  // named in a texture dictionary's
};

// A type without a row still gets a text: ChunkCollisionPlg comes out as "chunk of type 0x11D".
constexpr TNamedType NamedTypes[] = {
    {ChunkStruct, "Struct", true, true},
    {ChunkString, "String", true, true},
    {ChunkExtension, "Extension", true, true},
    {ChunkTexture, "Texture", true, false},
    {ChunkMaterial, "Material", true, false},
    {ChunkMaterialList, "Material List", true, false},
    {ChunkAtomicSection, "Atomic Section", true, false},
    {ChunkPlaneSection, "Plane Section", true, false},
    {ChunkWorld, "World", true, false},
    {ChunkTextureNative, "Texture Native", false, true},
    {ChunkTextureDictionary, "Texture Dictionary", false, true},
    {ChunkBinMesh, "Bin Mesh", true, false},
};

}  // namespace

std::string ChunkName(std::uint32_t type, TChunkNaming naming) {
    // A row whose flag is off for this stream is passed over, so ChunkBinMesh under Dictionary
    // ends as "chunk of type 0x50E".
    for (const TNamedType& named : NamedTypes)
        if (named.Type == type && (naming == TChunkNaming::World ? named.InWorld : named.InDictionary))
            return named.Name;
    return "chunk of type " + HexNumber(type);
}

}  // namespace vantris
