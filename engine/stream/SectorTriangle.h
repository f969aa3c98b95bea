#pragma once
// A triangle of a sector Struct as the file stores it: read by the handlers, written by the outputs.
#include <cstdint>

namespace vantris {

// The three corners of one sector triangle, counted from 0 within the sector: 16-bit words in the
// file, so a sector's triangle list takes less memory than the file holds of it.
struct TSectorTriangle {
    std::uint16_t A = 0;
    std::uint16_t B = 0;
    std::uint16_t C = 0;
};

}  // namespace vantris
