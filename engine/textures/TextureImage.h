#pragma once
// One decoded texture: its name as the dictionary spells it and its full-size level as 8-bit RGBA,
// rows top to bottom.
#include <cstdint>
#include <string>
#include <vector>

namespace vantris::textures {

struct TTextureImage {
    std::string Name;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Rgba;  // Width * Height * 4 bytes

    // Whether any pixel is less than opaque: such an image is written with its alpha channel.
    bool HasAlpha() const {
        for (std::size_t i = 3; i < Rgba.size(); i += 4)
            if (Rgba[i] != 255) return true;
        return false;
    }
};

}  // namespace vantris::textures
