#pragma once
// The platforms' raster formats, each turning a Texture Native's parts into RGBA.
#include <cstdint>
#include <span>

#include "textures/ByteCursor.h"
#include "textures/TextureImage.h"

namespace vantris::textures {

inline constexpr std::uint32_t PlatformD3D8 = 8;
inline constexpr std::uint32_t PlatformD3D9 = 9;
inline constexpr std::uint32_t PlatformPS2 = 0x00325350;  // "PS2\0"

// A PC (Direct3D 8 or 9) native: everything is in its Struct, which `structChunk` holds.
void DecodePcRaster(const TInnerChunk& structChunk, TTextureImage& image, bool nameOnly);

// A PS2 native: `cursor` stands after its first Struct, at the name String.
void DecodePs2Raster(TByteCursor& cursor, std::uint64_t nativeOffset, TTextureImage& image, bool nameOnly);

// Un-swizzles PSMT8 indices that were sent to the GS as a 32-bit (PSMCT32) transfer of half the
// width and half the height: `swizzled` holds width * height bytes in the transfer's order.
void UnswizzlePsmt8(const std::uint8_t* swizzled, std::uint8_t* indices, std::uint32_t width,
                    std::uint32_t height);

// A name field: the bytes up to the first zero.
std::string NameFromField(std::span<const std::uint8_t> field);

}  // namespace vantris::textures
