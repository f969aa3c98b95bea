/*
 * Reads a look's fields only when enough bytes are there; otherwise the look keeps its earlier
 * values.
 */
#include "handlers/MaterialLook.h"

namespace vantris {

void ReadMaterialColour(TSourceReader& reader, std::uint32_t size, TMaterialLook& look) {
    if (size < 8 || !reader.Remains(8)) return;
    reader.ReadInt32();
    for (std::uint8_t& channel : look.Colour) channel = reader.ReadByte();
}

void ReadTextureSampling(TSourceReader& reader, std::uint32_t size, TMaterialLook& look) {
    if (size < 4 || !reader.Remains(4)) return;
    // Keeps the low 16 bits: 0x00011106 gives 0x1106.
    look.TextureFlags = reader.ReadUInt32() & 0xFFFF;
}

}  // namespace vantris
