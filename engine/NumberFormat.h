#pragma once
// Exact, locale-free text of the numbers in OBJ lines. Both functions write into `out` without a
// terminating NUL and return the end of what they wrote.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantris {

// Longest text FormatFixed5 writes: a sign, 37 integer digits, ".", 5 decimals.
inline constexpr std::size_t MaxFixed5Length = 44;
inline constexpr std::size_t MaxInt32Length = 11;

// Plain decimal: "-" for negatives, no leading zeros.
char* FormatInt32(std::int32_t value, char* out) noexcept;

// Five decimals of the float's exact value, ties away from zero; the sign from the sign bit;
// "Nan", "+Inf", "-Inf"; " d.dE+dddd" / "-d.dE+dddd" from 2^120 up. From 10^18 up only the
// leading 18 significant digits carry the value (rounded half away); the later ones are zeros.
char* FormatFixed5(float value, char* out) noexcept;

std::string FormatFixed5(float value);
std::string FormatInt32(std::int32_t value);

}  // namespace vantris
