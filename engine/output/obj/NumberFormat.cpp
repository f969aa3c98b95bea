#include "output/obj/NumberFormat.h"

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

}  // namespace

// Every float outside the common range: NaN, infinities, the exponent form, integers from 2^23 up
// and magnitudes below 2^-40.
char* number_text::FormatRareFixed5(std::uint32_t bits, char* out) noexcept {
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

namespace number_text {

constexpr std::array<std::uint32_t, 10000> MakeDigitQuads() {
    std::array<std::uint32_t, 10000> quads{};
    for (std::uint32_t i = 0; i < 10000; ++i) {
        quads[i] = (0x30 + i / 1000) | (0x30 + i / 100 % 10) << 8 | (0x30 + i / 10 % 10) << 16 |
                   (0x30 + i % 10) << 24;
    }
    return quads;
}

// One load instead of three rounds of lane arithmetic.
constinit const std::array<std::uint32_t, 10000> DigitQuads = MakeDigitQuads();

}  // namespace number_text

char* FormatInt32(std::int32_t value, char* out) noexcept {
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;  // unsigned negation: no overflow for the smallest value
    }
    return WriteUnsigned(magnitude, out);
}

}  // namespace vantris
