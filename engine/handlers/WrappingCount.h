#pragma once
// Counts of the file are signed 32-bit; running totals built from them wrap as they would in
// 32-bit arithmetic instead of overflowing.
#include <cstdint>

namespace vantris {

inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace vantris
