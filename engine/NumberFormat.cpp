#include "NumberFormat.h"

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the digit words are stored little-endian");

namespace vantris {
namespace {

__extension__ typedef unsigned __int128 TUInt128;

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

constexpr std::array<char, 200> DigitPairs = MakeDigitPairs();

constexpr std::array<std::uint64_t, 20> MakePowersOf10() {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}

constexpr std::array<std::uint64_t, 20> PowersOf10 = MakePowersOf10();

constexpr std::array<TUInt128, 39> MakeWidePowersOf10() {
    std::array<TUInt128, 39> powers{};
    TUInt128 power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}

// 10^0 .. 10^38; every float below infinity is below 10^39.
constexpr std::array<TUInt128, 39> WidePowersOf10 = MakeWidePowersOf10();

constexpr std::uint64_t FixedScale = 100000;
constexpr std::uint64_t ExactIntegerLimit = 1000000000000000000;  // 10^18
constexpr int CarriedDigits = 18;
constexpr std::uint32_t ExponentFormBiasedExponent = 127 + 120;

inline void WritePair(char* out, std::uint32_t value) noexcept {
    std::memcpy(out, &DigitPairs[2 * value], 2);
}

template <typename TUnsigned>
inline int CountDigits(TUnsigned value) noexcept {
    // bit_width * log10(2) is the digit count or one less; the table settles it. Zero has one digit.
    value |= 1;
    const auto estimate = static_cast<int>((std::bit_width(value) * 1233) >> 12);
    return estimate + (value >= PowersOf10[estimate]);
}

// Digits of value = mantissa << exponent with the mantissa's top bit 23 set, so its bit width
// is known without scanning.
inline int CountWideDigits(TUInt128 value, int exponent) noexcept {
    const int estimate = ((24 + exponent) * 1233) >> 12;
    return estimate + (value >= WidePowersOf10[estimate]);
}

template <typename TUnsigned>
inline char* WriteUnsigned(TUnsigned value, char* out) noexcept {
    char* const end = out + CountDigits(value);
    char* cursor = end;
    while (value >= 100) {
        const TUnsigned quotient = value / 100;
        cursor -= 2;
        WritePair(cursor, static_cast<std::uint32_t>(value - quotient * 100));
        value = quotient;
    }
    if (value >= 10) {
        WritePair(cursor - 2, static_cast<std::uint32_t>(value));
    } else {
        cursor[-1] = static_cast<char>('0' + value);
    }
    return end;
}

inline void Store(char* out, std::uint64_t bytes) noexcept { std::memcpy(out, &bytes, 8); }
inline void Store(char* out, std::uint32_t bytes) noexcept { std::memcpy(out, &bytes, 4); }

// The eight decimal digits of value < 10^8, leading zeros included, as ASCII bytes with the first
// digit in the lowest byte: each step splits every lane in two by a multiply-shift division.
inline std::uint64_t EightDigits(std::uint32_t value) noexcept {
    const std::uint32_t high = value / 10000;
    std::uint64_t lanes = high | static_cast<std::uint64_t>(value - high * 10000) << 32;
    const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007F;  // x / 100 for x < 10^4
    lanes = hundreds | (lanes - hundreds * 100) << 16;
    const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000F;  // x / 10 for x < 100
    lanes = tens | (lanes - tens * 10) << 8;
    return lanes | 0x3030303030303030;
}

// The four decimal digits of value < 10^4 in the same layout.
inline std::uint32_t FourDigits(std::uint32_t value) noexcept {
    const std::uint32_t hundreds = (value * 10486) >> 20;
    std::uint32_t lanes = hundreds | (value - hundreds * 100) << 16;
    const std::uint32_t tens = ((lanes * 103) >> 10) & 0x000F000F;
    lanes = tens | (lanes - tens * 10) << 8;
    return lanes | 0x30303030;
}

// The four decimal digits of every value below 10^4, leading zeros included, first digit in the
// lowest byte: one load instead of three rounds of lane arithmetic.
constexpr std::array<std::uint32_t, 10000> MakeDigitQuads() {
    std::array<std::uint32_t, 10000> quads{};
    for (std::uint32_t i = 0; i < 10000; ++i) {
        quads[i] = (0x30 + i / 1000) | (0x30 + i / 100 % 10) << 8 | (0x30 + i / 10 % 10) << 16 |
                   (0x30 + i % 10) << 24;
    }
    return quads;
}

constexpr std::array<std::uint32_t, 10000> DigitQuads = MakeDigitQuads();

// The text of rounded / 10^5 with five decimals, for rounded < 10^12 (an integer part of at most
// seven digits). The 13 bytes "iiiiiii.ddddd" are built in two registers and stored as two
// overlapping words: no loop over the digits, and nothing lands past the end.
inline char* WriteFixed(std::uint64_t rounded, char* out) noexcept {
    const auto high = static_cast<std::uint32_t>(rounded / 100000000);  // 4 leading integer places
    const auto low = static_cast<std::uint32_t>(rounded - std::uint64_t{high} * 100000000);
    const std::uint32_t middle = low / 10000;  // the 3 other integer places and the first decimal
    const std::uint32_t last = low - middle * 10000;  // the other 4 decimals
    const std::uint64_t middleText = DigitQuads[middle];
    const std::uint64_t point = '.';
    const std::uint64_t head = DigitQuads[high] | (middleText & 0xFFFFFF) << 32 | point << 56;
    const std::uint64_t tail = middleText >> 24 | std::uint64_t{DigitQuads[last]} << 8;  // 5 bytes
    const int count = CountDigits(rounded < FixedScale ? FixedScale : rounded) - 5;  // integer digits
    if (count > 1) {
        Store(out, head >> (8 * (7 - count)) | (tail << (8 * count)) << 8);
        Store(out + count - 2, head >> 40 | tail << 24);
    } else {
        Store(out, static_cast<std::uint32_t>(head >> 48 | tail << 16));
        Store(out + 3, static_cast<std::uint32_t>(tail >> 8));
    }
    return out + count + 6;
}

inline char* WriteZeroDecimals(char* out) noexcept {
    std::memcpy(out, ".00000", 6);
    return out + 6;
}

// Integers of 10^18 and more: 18 significant digits rounded half away, the rest zeros.
char* WriteLargeInteger(TUInt128 value, int exponent, char* out) noexcept {
    const int digits = CountWideDigits(value, exponent);
    const int zeros = digits - CarriedDigits;
    const TUInt128 unit = WidePowersOf10[zeros];
    // The quotient is at most 10^18, so it fits in 64 bits.
    const auto leading = static_cast<std::uint64_t>((value + unit / 2) / unit);
    out = WriteUnsigned(leading, out);
    std::memset(out, '0', static_cast<std::size_t>(zeros));
    return WriteZeroDecimals(out + zeros);
}

// Magnitudes of 2^120 and more: " d.dE+dddd" or "-d.dE+dddd".
char* WriteExponentForm(bool negative, TUInt128 magnitude, int exponent, char* out) noexcept {
    int power = CountWideDigits(magnitude, exponent) - 1;
    const TUInt128 unit = WidePowersOf10[power - 1];
    // Adding the half unit first would overflow 128 bits near the largest float.
    const TUInt128 quotient = magnitude / unit;
    auto leading = static_cast<std::uint32_t>(quotient) + (magnitude - quotient * unit >= unit / 2);
    if (leading == 100) {
        leading = 10;
        ++power;
    }
    out[0] = negative ? '-' : ' ';
    out[1] = DigitPairs[2 * leading];
    out[2] = '.';
    out[3] = DigitPairs[2 * leading + 1];
    std::memcpy(out + 4, "E+00", 4);
    WritePair(out + 8, static_cast<std::uint32_t>(power));
    return out + 10;
}

// Every float outside the common range: NaN, infinities, the exponent form, integers from 2^23 up
// and magnitudes below 2^-40.
[[gnu::noinline]] char* FormatRareFloat(std::uint32_t bits, char* out) noexcept {
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biasedExponent = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;

    if (biasedExponent == 0xFF) {
        const char* text = fraction != 0 ? "Nan" : (negative ? "-Inf" : "+Inf");
        const std::size_t length = fraction != 0 ? 3 : 4;
        std::memcpy(out, text, length);
        return out + length;
    }
    const std::uint32_t mantissa = fraction | 0x800000;
    const int exponent = static_cast<int>(biasedExponent) - 150;
    if (biasedExponent >= ExponentFormBiasedExponent) {
        return WriteExponentForm(negative, static_cast<TUInt128>(mantissa) << exponent, exponent, out);
    }

    *out = '-';
    out += negative;
    if (exponent < 0) {
        // Below 2^-40 (denormals included) even the largest mantissa is under half of 10^-5.
        std::memcpy(out, "0.00000", 7);
        return out + 7;
    }
    if (exponent <= 40) {
        const std::uint64_t integer = static_cast<std::uint64_t>(mantissa) << exponent;
        if (integer < ExactIntegerLimit) {
            return WriteZeroDecimals(WriteUnsigned(integer, out));
        }
    }
    return WriteLargeInteger(static_cast<TUInt128>(mantissa) << exponent, exponent, out);
}

}  // namespace

char* FormatInt32(std::int32_t value, char* out) noexcept {
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;  // unsigned negation: no overflow for the smallest value
    }
    return WriteUnsigned(magnitude, out);
}

char* FormatFixed5(float value, char* out) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // value = mantissa * 2^-shift. For shifts 1..63 (2^-40 <= |value| < 2^23, level data) the
    // value times 10^5 and half a unit of the shift fit in 64 bits: mantissa * 10^5 < 2^41.
    const std::uint32_t shift = 150 - ((bits >> 23) & 0xFF);
    if (shift - 1 >= 63) {
        return FormatRareFloat(bits, out);
    }
    *out = '-';
    out += bits >> 31;
    const std::uint64_t scaled = static_cast<std::uint64_t>((bits & 0x7FFFFF) | 0x800000) * FixedScale;
    const std::uint64_t rounded = (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;  // half away
    return WriteFixed(rounded, out);
}

std::string FormatFixed5(float value) {
    char buffer[MaxFixed5Length];
    return std::string(buffer, FormatFixed5(value, buffer));
}

std::string FormatInt32(std::int32_t value) {
    char buffer[MaxInt32Length];
    return std::string(buffer, FormatInt32(value, buffer));
}

}  // namespace vantris
