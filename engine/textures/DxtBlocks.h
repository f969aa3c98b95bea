#pragma once
// The S3TC blocks of DXT1, DXT3 and DXT5: each 4x4 block to 64 bytes of RGBA, pixels row by row.
// Colours expand from 5 and 6 bits by repeating their top bits, and the in-between colours and
// alphas are truncating integer blends, as Direct3D's reference decoding gives them.
#include <cstdint>

namespace vantris::textures {

// DXT1: 8 bytes. When the first colour is not greater than the second, the fourth code is black
// with alpha 0 (the one-bit alpha).
void DecodeDxt1Block(const std::uint8_t* block, std::uint8_t* rgba);
// DXT3: 8 bytes of 4-bit alphas, then a colour block (always four colours).
void DecodeDxt3Block(const std::uint8_t* block, std::uint8_t* rgba);
// DXT5: two alpha end points and 3-bit alpha codes, then a colour block.
void DecodeDxt5Block(const std::uint8_t* block, std::uint8_t* rgba);

}  // namespace vantris::textures
