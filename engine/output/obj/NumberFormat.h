#pragma once
// Exact, locale-free text of the numbers in OBJ lines. Both functions write into `out` without a
// terminating NUL and return the end of their text.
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

// Bytes past the end of its text that FormatFixed5 may overwrite with scratch.
inline constexpr std::size_t Fixed5Slack = 2;

namespace number_text {

// The four decimal digits of every value below 10^4, leading zeros included, first digit in the
// lowest byte.
extern const std::array<std::uint32_t, 10000> DigitQuads;

// Every float outside 2^-40 <= |value| < 2^23.
char* FormatRareFixed5(std::uint32_t bits, char* out) noexcept;

// The text of a float of the short path from its two digit words: `integer`, the seven integer
// places as ASCII digits, first place in the lowest byte (the eighth byte is ignored), and
// `decimals`, ".ddddd" and two spare bytes. Two whole-word stores that may reach Fixed5Slack
// bytes past the returned end.
inline char* EmitFixed5(bool negative, std::uint64_t integer, std::uint64_t decimals, char* out) noexcept {
    *out = '-';
    out += negative;
    // Leading zeros of the integer places; the last place always stays.
    const int zeros = std::countr_zero((integer ^ 0x3030303030303030) | std::uint64_t{1} << 48) >> 3;
    const std::uint64_t leading = integer >> (8 * zeros);
    std::memcpy(out, &leading, 8);
    std::memcpy(out + 7 - zeros, &decimals, 8);
    return out + 13 - zeros;
}

}  // namespace number_text

namespace number_text {

// The digit words of a float of the short path, 2^-40 <= |value| < 2^23 (level data): false for
// the others, which FormatRareFixed5 writes.
inline bool ShortPathWords(std::uint32_t bits, std::uint64_t& integer, std::uint64_t& decimals) noexcept {
    // value = mantissa * 2^-shift. For shifts 1..63 the value times 10^5 fits in 64 bits:
    // mantissa * 10^5 < 2^41.
    const std::uint32_t shiftLessOne = 149 - ((bits >> 23) & 0xFF);
    if (shiftLessOne >= 63) [[unlikely]]
        return false;
    const std::uint64_t scaled = static_cast<std::uint64_t>((bits & 0x7FFFFF) | 0x800000) * 100000;
    // Half away from zero: (scaled + 2^(shift-1)) >> shift, with one shift fewer to set up.
    const std::uint64_t rounded = ((scaled >> shiftLessOne) + 1) >> 1;
    // rounded < 2^40, so rounded / 10^8 = (rounded / 2^8) / 390625 with a 32-bit dividend.
    const std::uint32_t high = static_cast<std::uint32_t>(rounded >> 8) / 390625;  // 4 integer places
    const auto low = static_cast<std::uint32_t>(rounded - std::uint64_t{high} * 100000000);
    const std::uint32_t middle = low / 10000;         // the 3 other integer places and the first decimal
    const std::uint32_t last = low - middle * 10000;  // the other 4 decimals
    const std::uint64_t middleText = DigitQuads[middle];
    integer = DigitQuads[high] | middleText << 32;
    decimals = '.' | (middleText >> 16 & 0xFF00) | std::uint64_t{DigitQuads[last]} << 16;
    return true;
}

}  // namespace number_text

// Five decimals of the float's exact value, ties away from zero; the sign from the sign bit;
// "Nan", "+Inf", "-Inf"; " d.dE+dddd" / "-d.dE+dddd" from 2^120 up. From 10^18 up only the
// leading 18 significant digits carry the value (rounded half away); the later ones are zeros.
// Written with whole-word stores that may reach up to Fixed5Slack bytes past the returned end,
// which a line buffer has room for. Inline: a line holds several values, and level data takes
// the short path.
inline char* FormatFixed5(float value, char* out) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    std::uint64_t integer = 0, decimals = 0;
    if (!number_text::ShortPathWords(bits, integer, decimals)) [[unlikely]]
        return number_text::FormatRareFixed5(bits, out);
    return number_text::EmitFixed5((bits >> 31) != 0, integer, decimals, out);
}

}  // namespace vantris
