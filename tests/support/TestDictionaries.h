#pragma once
// Texture dictionaries of the tests: textures of known pixels under a name, a dictionary of them
// written to a file, and the PNG file the converter makes of one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DictionaryWriter.h"
#include "TestFiles.h"
#include "textures/PngWriter.h"

namespace vantris::testing {

// 8 x 4 known pixels in `kind`'s raster format, named `name`.
inline levelgen::TGeneratedTexture Texture(const std::string& name, levelgen::TRasterKind kind,
                                           std::uint64_t seed) {
    levelgen::TGeneratedTexture texture = levelgen::KnownTexture(kind, 8, 4, seed);
    texture.Name = name;
    return texture;
}

// The PNG file of the texture's pixels, as the converter encodes it.
inline std::string Png(const levelgen::TGeneratedTexture& texture) {
    textures::TTextureImage image;
    image.Width = texture.Width;
    image.Height = texture.Height;
    image.Rgba = texture.Rgba;
    const std::vector<std::uint8_t> png = textures::EncodePng(image);
    return std::string(png.begin(), png.end());
}

inline void WriteDictionary(const std::filesystem::path& path,
                            const std::vector<levelgen::TGeneratedTexture>& textures) {
    const std::vector<std::uint8_t> bytes = levelgen::WriteTextureDictionary(textures);
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace vantris::testing
