#pragma once
// What a World says about its sectors: the version in its header's stamp, the format flags of its
// Struct, and the sector layout and triangle order they give.
#include <cstdint>
#include <optional>
#include <string>

#include "stream/SectorLayout.h"
#include "stream/VersionStamp.h"

namespace vantris {

// Where a World Struct of this size keeps its format flags: in the last 4 of 52 bytes (3.1), at
// byte 36 of 64 (3.5 on). Other sizes say nothing known.
std::optional<std::uint64_t> WorldFlagsOffsetForSize(std::uint32_t size);

// Format flags of the World Struct that name the optional per-vertex blocks.
inline constexpr std::uint32_t WorldFlagTextured = 0x04;
inline constexpr std::uint32_t WorldFlagPrelit = 0x08;
inline constexpr std::uint32_t WorldFlagNormals = 0x10;
inline constexpr std::uint32_t WorldFlagTextured2 = 0x80;

// The sector layout the flags name (the triangle order is not theirs to say).
TSectorLayout LayoutOfWorldFlags(std::uint32_t flags, std::uint32_t version);

// How a sector is read: the flags' layout when its Struct size fits it, else the one of the
// window programs' four layouts that the size fits. None for a sector that fits neither.
struct TSectorFit {
    std::optional<TSectorLayout> Layout;
    bool DisagreesWithFlags = false;  // the flags named a layout the size does not fit
};
TSectorFit FitSector(const std::optional<TSectorLayout>& flagged, std::uint32_t size, std::int32_t vertices,
                     std::int32_t triangles);

// "normals, colours, 2 texture sets" and the like.
std::string DescribeSectorLayout(const TSectorLayout& layout);

}  // namespace vantris
