#pragma once
// A slow, exact reference for the text of a float in OBJ lines. It expands the float's value into
// its full decimal digits with schoolbook arithmetic on digit strings and rounds that text, so it
// shares no method with the fast formatter it checks.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantris::exact {

// A decimal digit string, least significant digit first, each char holding 0..9.
using TDigits = std::string;

// digits *= factor; factor * 9 + carry must fit in 64 bits.
inline void MultiplyDigits(TDigits& digits, std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (char& digit : digits) {
        const std::uint64_t product = static_cast<std::uint64_t>(digit) * factor + carry;
        digit = static_cast<char>(product % 10);
        carry = product / 10;
    }
    while (carry != 0) {
        digits.push_back(static_cast<char>(carry % 10));
        carry /= 10;
    }
}

// digits *= base^count, a few powers at a time.
inline void MultiplyByPower(TDigits& digits, std::uint64_t base, int count, int powersPerStep) {
    std::uint64_t step = 1;
    for (int i = 0; i < powersPerStep; ++i) {
        step *= base;
    }
    for (; count >= powersPerStep; count -= powersPerStep) {
        MultiplyDigits(digits, step);
    }
    for (; count > 0; --count) {
        MultiplyDigits(digits, base);
    }
}

// The exact value of a finite float as decimal text, most significant digit first.
struct TExpansion {
    bool Negative = false;
    std::string Integer;   // no leading zeros; "0" for a value below one
    std::string Fraction;  // every fraction digit; empty for an integer
};

inline TExpansion Expand(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    std::uint32_t mantissa = bits & 0x7FFFFF;
    int power = -149;  // value = mantissa * 2^power
    if (biased != 0) {
        mantissa += 0x800000;
        power = biased - 150;
    }

    TDigits digits;
    for (std::uint32_t rest = mantissa; rest != 0; rest /= 10) {
        digits.push_back(static_cast<char>(rest % 10));
    }
    if (digits.empty()) {
        digits.push_back(0);
    }

    // m * 2^-k = m * 5^k / 10^k: the last k digits of m * 5^k are the fraction.
    std::size_t fractionLength = 0;
    if (power >= 0) {
        MultiplyByPower(digits, 2, power, 30);
    } else {
        MultiplyByPower(digits, 5, -power, 13);
        fractionLength = static_cast<std::size_t>(-power);
    }
    if (digits.size() <= fractionLength) {
        digits.resize(fractionLength + 1, 0);
    }

    TExpansion expansion;
    expansion.Negative = (bits >> 31) != 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const char text = static_cast<char>('0' + digits[i]);
        if (i < fractionLength) {
            expansion.Fraction.push_back(text);
        } else if (text != '0' || !expansion.Integer.empty() || i == fractionLength) {
            expansion.Integer.push_back(text);
        }
    }
    return expansion;
}

// Adds one unit in the last place of a decimal text; a carry out of the first digit prepends "1".
inline void IncrementText(std::string& text) {
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] != '9') {
            ++text[i];
            return;
        }
        text[i] = '0';
    }
    text.insert(text.begin(), '1');
}

// Is the decimal integer text a >= b? Both without leading zeros.
inline bool TextAtLeast(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() > b.size() : a >= b;
}

inline constexpr std::string_view TwoPow120 = "1329227995784915872903807060280344576";
inline constexpr std::size_t CarriedDigits = 18;

// Rounds a digit text to `keep` digits, half away from zero: the next digit alone decides,
// because a remainder of at least one half starts with a 5 or more.
inline std::string RoundDigits(const std::string& digits, std::size_t keep) {
    std::string kept = digits.substr(0, keep);
    kept.resize(keep, '0');
    if (digits.size() > keep && digits[keep] >= '5') {
        IncrementText(kept);
    }
    return kept;
}

inline std::string ReferenceFixed5(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (((bits >> 23) & 0xFF) == 0xFF) {
        if ((bits & 0x7FFFFF) != 0) {
            return "Nan";
        }
        return (bits >> 31) != 0 ? "-Inf" : "+Inf";
    }

    const TExpansion expansion = Expand(value);
    const std::string sign = expansion.Negative ? "-" : "";

    if (TextAtLeast(expansion.Integer, TwoPow120)) {
        const std::string leading = RoundDigits(expansion.Integer, 2);
        const std::size_t power = expansion.Integer.size() - 1 + (leading.size() - 2);
        const std::string exponent = std::to_string(power);
        std::string text(expansion.Negative ? "-" : " ");
        text.append(leading, 0, 1).append(".").append(leading, 1, 1).append("E+");
        return text.append(4 - exponent.size(), '0').append(exponent);
    }

    if (expansion.Integer.size() > CarriedDigits) {
        const std::string leading = RoundDigits(expansion.Integer + expansion.Fraction, CarriedDigits);
        // A carry adds a digit to the leading part and to the whole integer alike.
        const std::size_t integerLength = expansion.Integer.size() + (leading.size() - CarriedDigits);
        return sign + leading + std::string(integerLength - leading.size(), '0') + ".00000";
    }

    const std::string digits =
        RoundDigits(expansion.Integer + expansion.Fraction, expansion.Integer.size() + 5);
    return sign + digits.substr(0, digits.size() - 5) + "." + digits.substr(digits.size() - 5);
}

}  // namespace vantris::exact
