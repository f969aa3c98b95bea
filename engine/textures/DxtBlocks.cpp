/*
 * Unpacks single S3TC blocks into sixteen RGBA pixels. The three formats share DecodeColours,
 * which writes all four channels; DXT3 and DXT5 then overwrite the alpha from the block's first 8
 * bytes. Callers supply 8 readable bytes for DXT1, 16 for the others, and 64 writable ones.
 */
#include "textures/DxtBlocks.h"

#include <cstring>

namespace vantris::textures {

namespace {

void Expand565(std::uint16_t value, std::uint8_t* rgb) {
    const unsigned r = (value >> 11) & 0x1F, g = (value >> 5) & 0x3F, b = value & 0x1F;
    // Repeating the top bits reaches the full range: 31 becomes 248 | 7 = 255, and 0 stays 0.
    rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

// The colour half of a block; `oneBitAlpha` only for DXT1, whose order of end points chooses
// between four colours and three plus transparent black.
void DecodeColours(const std::uint8_t* block, std::uint8_t* rgba, bool oneBitAlpha) {
    const auto first = static_cast<std::uint16_t>(block[0] | block[1] << 8);
    const auto second = static_cast<std::uint16_t>(block[2] | block[3] << 8);
    std::uint8_t codes[4][4];
    Expand565(first, codes[0]);
    Expand565(second, codes[1]);
    codes[0][3] = codes[1][3] = 255;
    // Without one-bit alpha the order of the end points is ignored, so equal or rising ones still
    // give four colours.
    const bool threeColours = oneBitAlpha && first <= second;
    for (int c = 0; c < 3; ++c) {
        const unsigned a = codes[0][c], b = codes[1][c];
        if (threeColours) {
            codes[2][c] = static_cast<std::uint8_t>((a + b) / 2);
            codes[3][c] = 0;
        } else {
            codes[2][c] = static_cast<std::uint8_t>((2 * a + b) / 3);
            codes[3][c] = static_cast<std::uint8_t>((a + 2 * b) / 3);
        }
    }
    codes[2][3] = 255;
    codes[3][3] = threeColours ? 0 : 255;
    // Two bits per pixel, the first pixel in the lowest. The last byte is widened before its
    // shift, which could otherwise reach an int's sign bit.
    const std::uint32_t indices =
        static_cast<std::uint32_t>(block[4] | block[5] << 8 | block[6] << 16) | std::uint32_t{block[7]} << 24;
    for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, codes[(indices >> (2 * i)) & 3], 4);
}

}  // namespace

void DecodeDxt1Block(const std::uint8_t* block, std::uint8_t* rgba) { DecodeColours(block, rgba, true); }

void DecodeDxt3Block(const std::uint8_t* block, std::uint8_t* rgba) {
    // Has to run before the alpha loop, since it sets every alpha to 255.
    DecodeColours(block + 8, rgba, false);
    for (int i = 0; i < 16; ++i) {
        const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 0xF;
        rgba[4 * i + 3] = static_cast<std::uint8_t>(nibble * 17);
    }
}

void DecodeDxt5Block(const std::uint8_t* block, std::uint8_t* rgba) {
    DecodeColours(block + 8, rgba, false);
    const unsigned first = block[0], second = block[1];
    std::uint8_t codes[8];
    codes[0] = static_cast<std::uint8_t>(first);
    codes[1] = static_cast<std::uint8_t>(second);
    if (first > second) {
        // Six blends: end points 200 and 60 make code 2 (6 * 200 + 60) / 7 = 180.
        for (unsigned i = 1; i < 7; ++i)
            codes[i + 1] = static_cast<std::uint8_t>(((7 - i) * first + i * second) / 7);
    } else {
        // Four blends, leaving the last two codes for exact 0 and 255.
        for (unsigned i = 1; i < 5; ++i)
            codes[i + 1] = static_cast<std::uint8_t>(((5 - i) * first + i * second) / 5);
        codes[6] = 0;
        codes[7] = 255;
    }
    std::uint64_t bits = 0;
    // The six bytes are joined first because a 3-bit code can cross bytes: pixel 2 uses bits 6 to
    // 8.
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = codes[(bits >> (3 * i)) & 7];
}

}  // namespace vantris::textures
