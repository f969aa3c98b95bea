#pragma once
// The digit words of the short path of FormatFixed5 for four floats at once, on processors with
// AVX2: the writer takes them for runs of vertex and texture lines, and number_text::EmitFixed5
// turns each into the same text FormatFixed5 gives.
#include <cstdint>

namespace vantris::number_text {

struct TFixed5Words4 {
    std::uint64_t Integer[4];
    std::uint64_t Decimals[4];
    unsigned Negative;  // bit i: float i is written with a minus
};

// Whether this processor takes the four-at-a-time path.
bool HasFixed5Four() noexcept;

// The words of `groups` times four floats stored little-endian at `values`, with the sign of every
// second float flipped first when `negateOdd` is set. False when one of them needs
// FormatRareFixed5's other forms (magnitudes from 2^23 up, infinities, NaNs); magnitudes below
// 2^-40, zeros included, are taken here ("0.00000").
bool Fixed5WordsOfFours(const char* values, int groups, bool negateOdd, TFixed5Words4* words) noexcept;

}  // namespace vantris::number_text
