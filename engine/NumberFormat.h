#pragma once
// Exact, locale-free text of the numbers in OBJ lines. Both functions write into `out` without a
// terminating NUL and return the end of what they wrote.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantris {

// Longest text FormatFixed5 writes: a sign, 37 integer digits, ".", 5 decimals.
inline constexpr std::size_t MaxFixed5Length = 44;
inline constexpr std::size_t MaxInt32Length = 11;

// Plain decimal: "-" for negatives, no leading zeros.
char* FormatInt32(std::int32_t value, char* out) noexcept;

namespace number_text {

// The four decimal digits of every value below 10^4, leading zeros included, first digit in the
// lowest byte.
extern const std::array<std::uint32_t, 10000> DigitQuads;

// Every float outside 2^-40 <= |value| < 2^23.
char* FormatRareFixed5(std::uint32_t bits, char* out) noexcept;

}  // namespace number_text

// Five decimals of the float's exact value, ties away from zero; the sign from the sign bit;
// "Nan", "+Inf", "-Inf"; " d.dE+dddd" / "-d.dE+dddd" from 2^120 up. From 10^18 up only the
// leading 18 significant digits carry the value (rounded half away); the later ones are zeros.
// Inline: the writer formats several values a line, and level data takes the short path.
inline char* FormatFixed5(float value, char* out) noexcept {
    using number_text::DigitQuads;
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // value = mantissa * 2^-shift. For shifts 1..63 (2^-40 <= |value| < 2^23, level data) the
    // value times 10^5 and half a unit of the shift fit in 64 bits: mantissa * 10^5 < 2^41.
    const std::uint32_t shift = 150 - ((bits >> 23) & 0xFF);
    if (shift - 1 >= 63) [[unlikely]] return number_text::FormatRareFixed5(bits, out);
    *out = '-';
    out += bits >> 31;
    const std::uint64_t scaled = static_cast<std::uint64_t>((bits & 0x7FFFFF) | 0x800000) * 100000;
    const std::uint64_t rounded = (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;  // half away

    // rounded < 10^12: the 13 bytes "iiiiiii.ddddd" are built in two registers and stored as two
    // overlapping words, no loop over the digits, and nothing lands past the end.
    const auto high = static_cast<std::uint32_t>(rounded / 100000000);  // 4 leading integer places
    const auto low = static_cast<std::uint32_t>(rounded - std::uint64_t{high} * 100000000);
    const std::uint32_t middle = low / 10000;  // the 3 other integer places and the first decimal
    const std::uint32_t last = low - middle * 10000;  // the other 4 decimals
    const std::uint64_t middleText = DigitQuads[middle];
    const std::uint64_t point = '.';
    const std::uint64_t head = DigitQuads[high] | (middleText & 0xFFFFFF) << 32 | point << 56;
    const std::uint64_t tail = middleText >> 24 | std::uint64_t{DigitQuads[last]} << 8;  // 5 bytes
    // Leading zeros of the seven integer places; the last place always stays.
    const int zeros = std::countr_zero((head ^ 0x3030303030303030) | std::uint64_t{1} << 48) >> 3;
    const int count = 7 - zeros;
    if (count > 1) {
        const std::uint64_t first = head >> (8 * zeros) | (tail << (8 * count)) << 8;
        const std::uint64_t second = head >> 40 | tail << 24;
        std::memcpy(out, &first, 8);
        std::memcpy(out + count - 2, &second, 8);
    } else {
        const auto first = static_cast<std::uint32_t>(head >> 48 | tail << 16);
        const auto second = static_cast<std::uint32_t>(tail >> 8);
        std::memcpy(out, &first, 4);
        std::memcpy(out + 3, &second, 4);
    }
    return out + count + 6;
}

std::string FormatFixed5(float value);
std::string FormatInt32(std::int32_t value);

}  // namespace vantris
