/*
 * Turns a chunk's stamp into a library version, and a version into its triangle word order.
 */
#include "stream/VersionStamp.h"

namespace vantris {

std::uint32_t VersionOfStamp(std::uint32_t stamp) {
    if (!StampHasBuild(stamp)) return stamp << 8;
    // 0x1803FFFF gives 0x6000 + 0x30000 + 3, so 0x36003.
    return (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
}

std::optional<bool> MaterialLastForVersion(std::uint32_t version) {
    const std::uint32_t release = ReleaseOf(version);
    if (release >= 0x30 && release <= 0x35) return false;
    if (release == 0x37) return true;
    return std::nullopt;
}

}  // namespace vantris
