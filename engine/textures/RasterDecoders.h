#pragma once
// The platforms' raster formats, each turning a Texture Native's parts into RGBA.
#include <cstdint>
#include <span>

#include "textures/ByteCursor.h"
#include "textures/TextureImage.h"
#include "textures/TextureRaster.h"

namespace vantris::textures {

inline constexpr std::uint32_t PlatformD3D8 = 8;
inline constexpr std::uint32_t PlatformD3D9 = 9;
inline constexpr std::uint32_t PlatformPS2 = 0x00325350;  // "PS2\0"

// Each reads a native's name, sampling flags and size into `image` (its pixels left empty) and,
// given a `raster`, checks the level and palette against the bytes that back them and describes
// them there; without one only the name and flags are read.
// A PC (Direct3D 8 or 9) native: everything is in its Struct, which `structChunk` holds.
void DecodePcRaster(const TInnerChunk& structChunk, TTextureImage& image, TTextureRaster* raster);
// A PS2 native: `cursor` stands after its first Struct, at the name String.
void DecodePs2Raster(TByteCursor& cursor, std::uint64_t nativeOffset, TTextureImage& image,
                     TTextureRaster* raster);

// Rows of the kinds each platform alone has, as TTextureRaster::Rows gives them.
void PcRasterRows(const TTextureRaster& raster, std::uint32_t first, std::uint32_t count, std::uint8_t* rgba);
void Ps2RasterRows(const TTextureRaster& raster, std::uint32_t first, std::uint32_t count,
                   std::uint8_t* rgba);
std::uint8_t Ps2SwizzledIndex(const TTextureRaster& raster, std::uint32_t x, std::uint32_t y);

// Un-swizzles PSMT8 indices that were sent to the GS as a 32-bit (PSMCT32) transfer of half the
// width and half the height: `swizzled` holds width * height bytes in the transfer's order.
void UnswizzlePsmt8(const std::uint8_t* swizzled, std::uint8_t* indices, std::uint32_t width,
                    std::uint32_t height);

// A name field: the bytes up to the first zero.
std::string NameFromField(std::span<const std::uint8_t> field);

}  // namespace vantris::textures
