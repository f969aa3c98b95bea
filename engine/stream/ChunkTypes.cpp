/*
 * Puts chunk types and numbers into words for messages, with HexNumber standing in where ChunkName
 * has no word.
 */
#include "stream/ChunkTypes.h"

#include <cstdio>

namespace vantris {

std::string HexNumber(std::uint64_t value) {
    // The longest result, "0x" with 16 digits and the terminator, takes 19 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string ChunkName(std::uint32_t type) {
    switch (type) {
        case ChunkStruct:
            return "Struct";
        case ChunkString:
            return "String";
        case ChunkExtension:
            return "Extension";
        case ChunkTexture:
            return "Texture";
        case ChunkMaterial:
            return "Material";
        case ChunkMaterialList:
            return "Material List";
        case ChunkAtomicSection:
            return "Atomic Section";
        case ChunkPlaneSection:
            return "Plane Section";
        case ChunkWorld:
            return "World";
        case ChunkBinMesh:
            return "Bin Mesh";
        // Plugin types land here too, even those with a constant: 0x11D becomes "chunk of type
        // 0x11D".
        default:
            return "chunk of type " + HexNumber(type);
    }
}

}  // namespace vantris
