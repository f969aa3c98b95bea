#pragma once
#include <cstdint>

namespace vantris {

// The three corners of one sector triangle, counted from 0 within the sector. Corners are 16-bit
// in the file and held as 32-bit so that they compare directly with the 32-bit mesh indices.
struct TSectorTriangle {
    std::int32_t A = 0;
    std::int32_t B = 0;
    std::int32_t C = 0;
};

}  // namespace vantris
