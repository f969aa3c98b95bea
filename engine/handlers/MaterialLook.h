#pragma once
// What a Material's Struct and its Texture's Struct say of how the material looks: colour, and
// the texture's filtering and addressing. Both walks read them for outputs that show them.
#include <cstdint>

#include "output/SectorOutput.h"
#include "stream/SourceReader.h"

namespace vantris {

// A Material's Struct of `size` bytes at the reader's position: flags, then R, G, B, A.
void ReadMaterialColour(TSourceReader& reader, std::uint32_t size, TMaterialLook& look);
// A Texture's Struct: filter mode, addressing (u low, v high nibble), then a word of flags.
void ReadTextureSampling(TSourceReader& reader, std::uint32_t size, TMaterialLook& look);

}  // namespace vantris
