#pragma once
// One decoded texture: its name as the dictionary spells it and its full-size level as 8-bit RGBA,
// rows top to bottom.
#include <cstdint>
#include <string>
#include <vector>

namespace vantris::textures {

// What a texture's alpha holds, told by its pixels: all opaque, only fully clear or fully opaque
// pixels (a cut-out), or values between.
enum class TAlphaKind : std::uint8_t { Opaque, Cutout, Graded };

struct TTextureImage {
    std::string Name;
    // The filter mode (bits 0-7) and u and v addressing (bits 8-11, 12-15) the dictionary stores.
    std::uint32_t SamplingFlags = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    // How the dictionary stores the pixels, for reports: "PS2, 8-bit palette", "Direct3D 9, DXT1".
    std::string Format;
    std::vector<std::uint8_t> Rgba;  // Width * Height * 4 bytes
};

}  // namespace vantris::textures
