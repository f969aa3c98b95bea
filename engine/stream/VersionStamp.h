#pragma once
// The version stamp of a chunk header, decoded in one place.
#include <cstdint>
#include <optional>

namespace vantris {

// The library version a stamp names, as 0x31000 for 3.1.0 or 0x37002 for 3.7.0.2. Stamps below
// 0x10000 are the version shifted right by 8; later ones pack it into their high half, with the
// build number in the low half.
std::uint32_t VersionOfStamp(std::uint32_t stamp);
// Whether the stamp packs the version with a build number (the later form).
inline bool StampHasBuild(std::uint32_t stamp) { return (stamp & 0xFFFF0000u) != 0; }
// Major and minor digit of a version: 0x31, 0x35, 0x37.
inline std::uint32_t ReleaseOf(std::uint32_t version) { return (version >> 12) & 0xFF; }

// Whether the triangle records of this version put the material last: no up to 3.5, yes in 3.7,
// not known for any other version.
std::optional<bool> MaterialLastForVersion(std::uint32_t version);

}  // namespace vantris
