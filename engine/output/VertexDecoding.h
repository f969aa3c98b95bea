#pragma once
// What a world's packed vertex values mean as numbers, the same for every output: a packed normal
// as a unit vector, a prelit colour byte as linear light.
#include <array>
#include <cmath>
#include <cstdint>

namespace vantris {

// The packed normal at unit length; straight up (0, 1, 0) when it has no direction.
inline void UnpackNormal(std::uint32_t packed, float out[3]) {
    const float x = static_cast<float>(static_cast<std::int8_t>(packed & 0xFF));
    const float y = static_cast<float>(static_cast<std::int8_t>((packed >> 8) & 0xFF));
    const float z = static_cast<float>(static_cast<std::int8_t>((packed >> 16) & 0xFF));
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) {
        out[0] = 0, out[1] = 1, out[2] = 0;
        return;
    }
    out[0] = x / length, out[1] = y / length, out[2] = z / length;
}

// The game's colour bytes decoded from sRGB to linear light, as unsigned 16-bit normalized values
// (see VertexDecoding.cpp).
extern const std::array<std::uint16_t, 256> LinearOfSrgbByte;

// The prelit colour byte as the format's linear value, scaled to 16 bits.
inline std::uint16_t LinearColourChannel(std::uint8_t srgb) { return LinearOfSrgbByte[srgb]; }

// A colour as linear light: red, green and blue decoded as the prelit colours are, alpha
// (coverage, not light) scaled.
inline std::array<float, 4> LinearColour(const std::uint8_t rgba[4]) {
    return {LinearOfSrgbByte[rgba[0]] / 65535.0f, LinearOfSrgbByte[rgba[1]] / 65535.0f,
            LinearOfSrgbByte[rgba[2]] / 65535.0f, rgba[3] / 255.0f};
}

}  // namespace vantris
