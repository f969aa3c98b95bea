/*
 * Checks FormatFixed5, which writes a float with five decimals, and FormatInt32 against exact
 * text. HardCases goes through both FormatFixed5 and exact::ReferenceFixed5, so the reference is
 * itself held to written-out answers. The sweeps then hand bit patterns to TReferenceComparison,
 * which formats each value both ways, counts the differences and reports the total when it is
 * destroyed. Integers are judged by literal text and std::to_string. Both formatters write into
 * the caller's buffer and return the end of the text, so lengths come from pointer differences.
 */
#include "output/obj/NumberFormat.h"

#include "ExactDecimal.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vantris {
namespace {

using testing::Fixed5Text;
using testing::Int32Text;

constexpr std::uint32_t BitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

std::string Hex(std::uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
    return text;
}

// The input is held as bits so that a row can name one particular NaN, denormal or neighbour of a
// tie. Reason only feeds the failure trace.
struct TFloatCase {
    std::uint32_t Bits;
    const char* Text;
    const char* Reason;
};

const TFloatCase HardCases[] = {
    {BitsOf(0.0f), "0.00000", "zero"},
    {0x80000000, "-0.00000", "negative zero keeps the minus of its sign bit"},
    {BitsOf(1.1f), "1.10000", "stored 1.10000002384185791015625 rounds down"},
    {BitsOf(0.5f), "0.50000", "an exact fraction"},
    {BitsOf(12.5f), "12.50000", "an exact fraction with an integer part"},
    {BitsOf(1000.0f), "1000.00000", "an integer stored with fraction bits"},
    {BitsOf(0.015625f), "0.01563", "1/64 is a tie: away from zero, not to even"},
    {BitsOf(-0.015625f), "-0.01563", "a negative tie rounds its magnitude up"},
    {BitsOf(-0.078125f), "-0.07813", "a tie where ties-to-even would give -0.07812"},
    {0x3C7FFFFF, "0.01562", "the float just below the tie 1/64"},
    {0x3C800001, "0.01563", "the float just above the tie 1/64"},
    {BitsOf(0.000005f), "0.00000", "the nearest float to 0.000005 lies just below it"},
    {0x36A7C5AD, "0.00001", "the float above that one lies above 0.000005"},
    {BitsOf(-0.000005f), "-0.00000", "a negative just below the half unit"},
    {BitsOf(-0.000001f), "-0.00000", "a tiny negative keeps its minus"},
    {BitsOf(-273.15f), "-273.14999", "stored -273.149993896484375: exact digits, not the shortest form"},
    {BitsOf(9.999996f), "10.00000", "the carry adds an integer digit"},
    {BitsOf(-0.999996f), "-1.00000", "the carry runs from the decimals into a zero integer part"},
    {0x3F7FFFAC, "0.99999", "stored 0.99999499... stays below the carry"},
    {BitsOf(123456.789f), "123456.78906", "stored 123456.7890625"},
    {0x4AFFFFFF, "8388607.50000", "the largest float with a fraction bit"},
    {0x4B000000, "8388608.00000", "2^23: the first float without fraction bits"},
    {0x4B800000, "16777216.00000", "2^24"},
    {0x4B800001, "16777218.00000", "the first float whose neighbours are two apart"},
    {0x5D5E0B6B, "999999984306749440.00000", "the float below 10^18 is written exactly"},
    {0x5D5E0B6C, "1000000053026226180.00000", "above 10^18 the 19th digit (6) rounds the 18th up"},
    {0x5F000000, "9223372036854775810.00000", "2^63: 18 digits carry the value"},
    {0x5F800000, "18446744073709551600.00000", "2^64 does not fit 64 bits; its tail rounds down"},
    {0x5F0AC723, "9999999980506447870.00000", "the nearest float to 10^19"},
    {0x7B7FFFFF, "1329227916556753360000000000000000000.00000", "just below 2^120: fixed form, 37 digits"},
    {0xFB7FFFFF, "-1329227916556753360000000000000000000.00000", "the longest text of all"},
    {0x7B800000, " 1.3E+0036", "2^120 switches to the exponent form with a leading blank"},
    {0xFB800000, "-1.3E+0036", "a negative exponent form puts the minus in place of the blank"},
    {0x7CEFC73D, " 1.0E+0037", "stored 9.96e36: two-digit rounding carries into the power"},
    {0x7CEF899C, " 9.9E+0036", "stored just below 9.95e36: no carry"},
    {0x7F7FFFFF, " 3.4E+0038", "the largest finite float"},
    {0xFF7FFFFF, "-3.4E+0038", "the most negative finite float"},
    {0x00000001, "0.00000", "the smallest denormal"},
    {0x80000001, "-0.00000", "the smallest negative denormal"},
    {0x007FFFFF, "0.00000", "the largest denormal"},
    {0x7F800000, "+Inf", "positive infinity"},
    {0xFF800000, "-Inf", "negative infinity"},
    {0x7FC00000, "Nan", "a quiet NaN"},
    {0xFFC00000, "Nan", "a NaN with the sign bit set"},
    {0x7F800001, "Nan", "a signalling NaN with the smallest payload"},
    {0xFFFFFFFF, "Nan", "a NaN with every bit set"},
};

TEST(FormatFixed5Test, HardCasesHaveTheirExactText) {
    for (const TFloatCase& hardCase : HardCases) {
        SCOPED_TRACE(Hex(hardCase.Bits) + ": " + hardCase.Reason);
        EXPECT_EQ(Fixed5Text(std::bit_cast<float>(hardCase.Bits)), hardCase.Text);
    }
}

// The reference earns its role on the same table before it judges millions of values.
TEST(ExactDecimalTest, ReferenceGivesTheHardCasesTheirText) {
    for (const TFloatCase& hardCase : HardCases) {
        SCOPED_TRACE(Hex(hardCase.Bits) + ": " + hardCase.Reason);
        EXPECT_EQ(exact::ReferenceFixed5(std::bit_cast<float>(hardCase.Bits)), hardCase.Text);
    }
}

// The scratch of the whole-word stores stays within the slack the writer's line buffer leaves, for
// every length of integer part, both signs and the rare forms.
TEST(FormatFixed5Test, WritesNoFurtherThanItsSlack) {
    const float samples[] = {0.0f,
                             -0.0f,
                             0.5f,
                             -1.25f,
                             9.999995f,
                             12.5f,
                             -123.456f,
                             1234.5f,
                             98765.43f,
                             -654321.1f,
                             8388607.0f,
                             8388608.0f,
                             1e-12f,
                             3e38f,
                             -3e38f,
                             std::bit_cast<float>(0x80000001u),
                             std::bit_cast<float>(0xBF7FFFBDu),
                             std::bit_cast<float>(0x5F800000u),
                             std::bit_cast<float>(0xFF7FFFFFu),
                             std::bit_cast<float>(0x7FC00000u),
                             std::bit_cast<float>(0xFF800000u)};
    for (const float value : samples) {
        SCOPED_TRACE(Hex(std::bit_cast<std::uint32_t>(value)));
        // The 8 extra bytes are guard space: even a text of MaxFixed5Length with its full slack
        // leaves them to be checked, and a stray write into them still lands inside the array.
        char buffer[MaxFixed5Length + Fixed5Slack + 8];
        std::memset(buffer, '#', sizeof buffer);
        const char* end = FormatFixed5(value, buffer);
        const auto length = static_cast<std::size_t>(end - buffer);
        EXPECT_EQ(std::string_view(buffer, length), exact::ReferenceFixed5(value));
        // The limit counts from the end of the actual text, not of the longest one. 0.50000 has
        // length 7, so the bytes from index 7 + Fixed5Slack on must still hold the # fill.
        const std::size_t untouched = length + Fixed5Slack;
        EXPECT_EQ(std::string_view(buffer + untouched, sizeof buffer - untouched),
                  std::string(sizeof buffer - untouched, '#'));
    }
}

// Compares the fast text with the reference and reports the first few differences only, so a
// broken build does not print millions of lines.
class TReferenceComparison {
public:
    void Check(std::uint32_t bits) {
        const float value = std::bit_cast<float>(bits);
        char buffer[MaxFixed5Length + Fixed5Slack];
        const std::string_view fast(buffer, static_cast<std::size_t>(FormatFixed5(value, buffer) - buffer));
        const std::string expected = exact::ReferenceFixed5(value);
        // The order of the condition matters: Mismatches grows only when the texts differ, and it
        // keeps growing past 10, so the total stays exact after the messages stop.
        if (fast != expected && ++Mismatches <= 10) {
            ADD_FAILURE() << Hex(bits) << ": \"" << fast << "\", exact \"" << expected << "\"";
        }
    }
    // Runs when the local comparison leaves scope at the end of a test body, so a nonzero count
    // still fails that test.
    ~TReferenceComparison() { EXPECT_EQ(Mismatches, 0u) << "values that differ from the reference"; }

private:
    std::uint64_t Mismatches = 0;
};

// With a zero exponent, fraction bits 0 to 22 give the denormal powers 2^-149 to 2^-127. Exponents
// 1 to 254 with an empty fraction give 2^-126 to 2^127; 255 is left out because it encodes
// infinity and NaN.
TEST(FormatFixed5Test, MatchesTheReferenceOnEveryPowerOfTwo) {
    TReferenceComparison comparison;
    for (std::uint32_t sign = 0; sign < 2; ++sign) {
        for (std::uint32_t position = 0; position < 23; ++position) {
            comparison.Check(sign << 31 | std::uint32_t{1} << position);  // denormals
        }
        for (std::uint32_t biased = 1; biased < 255; ++biased) {
            comparison.Check(sign << 31 | biased << 23);
        }
    }
}

// value * 10^5 ends in exactly one half only for n/64 with n odd, because 10^5 / 2 = 5^5 * 2^4
// and the float's denominator is a power of two. Every such float and both its neighbours.
TEST(FormatFixed5Test, MatchesTheReferenceOnEveryTieAndItsNeighbours) {
    TReferenceComparison comparison;
    // Below 2^24 every odd n fits the 24 significant bits of a float, and dividing by 64 only
    // lowers the exponent, so tie is exact. From 2^24 on an odd n needs 25 bits. For n = 1 the
    // scaled value is 3125 / 2 = 1562.5.
    for (std::uint32_t n = 1; n < (std::uint32_t{1} << 24); n += 2) {
        const float tie = static_cast<float>(n) / 64.0f;
        const std::uint32_t bits = BitsOf(tie);
        // Bit 1 alternates over odd n: 1 is positive, 3 negative, 5 positive. The sign is added
        // after the step to a neighbour, so bits - 1 is the smaller magnitude for both signs. A
        // step up from an all-ones fraction carries into the exponent and is still the next float.
        const std::uint32_t sign = (n & 2) != 0 ? 0x80000000u : 0u;  // half of them negative
        comparison.Check((bits - 1) | sign);
        comparison.Check(bits | sign);
        comparison.Check((bits + 1) | sign);
    }
}

// Sets the length of the random sweep; an unset or empty variable means 3,000,000, and 0 leaves
// the loop nothing to do.
std::uint64_t SampleCount() {
    const char* setting = std::getenv("VANTRIS_FORMAT_SAMPLES");
    if (setting != nullptr && *setting != '\0') {
        return std::strtoull(setting, nullptr, 10);
    }
    return 3'000'000;
}

// Every other sample has the exponent of level coordinates (2^-10 up to 2^14), where a run
// formats most of its values.
TEST(FormatFixed5Test, MatchesTheReferenceOnRandomBitPatterns) {
    TReferenceComparison comparison;
    std::mt19937 random(20010101);
    const std::uint64_t samples = SampleCount();
    for (std::uint64_t i = 0; i < samples; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        if ((i & 1) != 0) {
            // The remainder is 0 to 24, so the biased exponent is 117 to 141, or -10 to 14 without
            // the bias of 127. The mask keeps the sign and fraction. Top bits of 511 give 117 + 11
            // = 128, a magnitude from 2 up to 4.
            const std::uint32_t biased = 117 + (bits >> 23) % 25;
            bits = (bits & 0x807FFFFF) | biased << 23;
        }
        comparison.Check(bits);
    }
}

struct TIntCase {
    std::int32_t Value;
    const char* Text;
};

// INT32_MIN cannot be negated in 32 bits, since 2147483648 is one past INT32_MAX; INT32_MIN + 1 is
// the lowest value that can.
TEST(FormatInt32Test, EdgeValuesHaveTheirExactText) {
    const TIntCase cases[] = {
        {0, "0"},
        {1, "1"},
        {-1, "-1"},
        {9, "9"},
        {10, "10"},
        {-10, "-10"},
        {99, "99"},
        {100, "100"},
        {-101, "-101"},
        {999999999, "999999999"},
        {1000000000, "1000000000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
        {INT32_MIN + 1, "-2147483647"},
    };
    for (const TIntCase& intCase : cases) {
        EXPECT_EQ(Int32Text(intCase.Value), intCase.Text);
    }
}

TEST(FormatInt32Test, MatchesToStringOnEveryDigitCountAndRandomValues) {
    // power has 64 bits because the last loop step takes it to 10^10, past int32_t. The digit
    // count changes around each power: 100 yields 99, 100, 101 and their negatives.
    std::int64_t power = 1;
    for (int digits = 1; digits <= 10; ++digits, power *= 10) {
        for (const std::int64_t candidate : {power - 1, power, power + 1, -power + 1, -power, -power - 1}) {
            if (candidate >= INT32_MIN && candidate <= INT32_MAX) {
                const auto value = static_cast<std::int32_t>(candidate);
                EXPECT_EQ(Int32Text(value), std::to_string(value));
            }
        }
    }
    std::mt19937 random(7);
    // The right shift keeps the sign, so a shift of 31 leaves only 0 or -1. The first mismatch
    // ends the loop, which limits a broken formatter to one message.
    for (int i = 0; i < 200000; ++i) {
        // Random bits favour ten-digit values; the shift spreads them over every length.
        const auto value = static_cast<std::int32_t>(random()) >> (random() % 32);
        char buffer[MaxInt32Length];
        const std::string_view text(buffer, static_cast<std::size_t>(FormatInt32(value, buffer) - buffer));
        if (text != std::to_string(value)) {
            ADD_FAILURE() << value << " gives \"" << text << "\"";
            break;
        }
    }
}

}  // namespace
}  // namespace vantris
