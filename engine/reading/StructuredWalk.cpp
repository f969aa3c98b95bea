#include "reading/StructuredWalk.h"

#include <cstdio>

#include "RunError.h"

namespace vantris {

bool IsStructuredContainer(std::uint32_t type) { return IsContainerType(type); }

std::string HexNumber(std::uint64_t value) {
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
        default:
            return "chunk of type " + HexNumber(type);
    }
}

void RaiseDamage(const std::string& message) { throw TRunError(message); }

void CheckWorldHeader(const TChunkHeader& world, std::uint64_t length) {
    if (length == 0) RaiseDamage("not a RenderWare world: the source holds no bytes");
    if (length < ChunkHeaderSize)
        RaiseDamage("not a RenderWare world: the source holds only " + std::to_string(length) +
                    " bytes, fewer than one chunk header");
    if (world.Type != ChunkWorld)
        RaiseDamage("not a RenderWare world: the first chunk at byte 0 has type " + HexNumber(world.Type) +
                    " (a World is " + HexNumber(ChunkWorld) + ")");
    const std::uint64_t end = ChunkHeaderSize + world.Size;
    if (end > length)
        RaiseDamage("cut short: the World at byte 0 says it ends at byte " + std::to_string(end) +
                    ", but the file ends at byte " + std::to_string(length));
}

}  // namespace vantris
