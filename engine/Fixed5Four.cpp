/*
 * Computes the digits of four floats at once: each magnitude is scaled by 10^5, rounded to an
 * integer and split into groups of four digits, whose text is gathered from DigitQuads and packed
 * into two 64-bit words per float. A caller asks HasFixed5Four first, because the AVX2 code does
 * not check the processor itself. Where that code is not built, both functions answer false.
 */
#include "Fixed5Four.h"

#include "NumberFormat.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VANTRIS_FIXED5_FOUR 1
#endif

namespace vantris::number_text {

#if VANTRIS_FIXED5_FOUR

bool HasFixed5Four() noexcept {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

namespace {
__attribute__((target("avx2"))) inline __m256i Lanes(std::int64_t value) { return _mm256_set1_epi64x(value); }
}  // namespace

// The scalar short path lane by lane, in 64-bit lanes; every product is of two values below 2^32.
__attribute__((target("avx2"))) inline bool WordsOfFour(const char* values, __m128i flips,
                                                        TFixed5Words4& words) noexcept {
    const __m128i bits = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)), flips);
    const __m256i wide = _mm256_cvtepu32_epi64(bits);
    // The mask drops the sign, which sits just above the exponent; infinities and NaNs hold 255
    // here and so leave by the same test as large magnitudes.
    const __m256i exponent = _mm256_and_si256(_mm256_srli_epi64(wide, 23), Lanes(0xFF));
    // Magnitudes from 2^23 up: the scalar rare path.
    if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(exponent, Lanes(149)))) != 0) return false;
    const __m256i mantissa = _mm256_or_si256(_mm256_and_si256(wide, Lanes(0x7FFFFF)), Lanes(0x800000));
    const __m256i scaled = _mm256_mul_epu32(mantissa, Lanes(100000));
    // Shifts of 64 and more give 0, so magnitudes below 2^-40 round to 0.
    const __m256i shiftLessOne = _mm256_sub_epi64(Lanes(149), exponent);
    // Shifting one place short, adding 1 and shifting once more rounds halves up. For 1.5 the
    // exponent is 127, the shift 22, and 1258291200000 becomes 300000, then 150000.
    const __m256i rounded =
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_srlv_epi64(scaled, shiftLessOne), Lanes(1)), 1);
    // rounded < 2^40: rounded / 10^8 = (rounded / 2^8) / 390625, by the reciprocal that is exact
    // for 32-bit dividends; then low / 10^4 likewise.
    const __m256i high =
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(rounded, 8), Lanes(1441151881)), 49);
    // Magnitudes stay below 2^23, so high is at most 8388 and a valid index of four digits.
    const __m256i low = _mm256_sub_epi64(rounded, _mm256_mul_epu32(high, Lanes(100000000)));
    const __m256i middle = _mm256_srli_epi64(_mm256_mul_epu32(low, Lanes(3518437209)), 45);
    const __m256i last = _mm256_sub_epi64(low, _mm256_mul_epu32(middle, Lanes(10000)));
    const int* quads = reinterpret_cast<const int*>(DigitQuads.data());
    const __m256i highText = _mm256_cvtepu32_epi64(_mm256_i64gather_epi32(quads, high, 4));
    const __m256i middleText = _mm256_cvtepu32_epi64(_mm256_i64gather_epi32(quads, middle, 4));
    const __m256i lastText = _mm256_cvtepu32_epi64(_mm256_i64gather_epi32(quads, last, 4));
    // The twelve digits are cut after the seventh, yet the eighth stays in this word too. For
    // 150000 the groups are 0000, 0015 and 0000: this word reads "00000015" and the other
    // ".50000", its 5 copied from the middle group.
    const __m256i integer = _mm256_or_si256(highText, _mm256_slli_epi64(middleText, 32));
    const __m256i decimals = _mm256_or_si256(
        _mm256_or_si256(Lanes('.'), _mm256_and_si256(_mm256_srli_epi64(middleText, 16), Lanes(0xFF00))),
        _mm256_slli_epi64(lastText, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words.Integer), integer);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words.Decimals), decimals);
    words.Negative = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(bits)));
    return true;
}

__attribute__((target("avx2"))) bool Fixed5WordsOfFours(const char* values, int groups, bool negateOdd,
                                                        TFixed5Words4* words) noexcept {
    // INT32_MIN has only the sign bit set, so the XOR negates without touching the magnitude.
    // Groups hold an even number of floats, so one pattern serves them all.
    const __m128i flips = negateOdd ? _mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN) : _mm_setzero_si128();
    bool common = true;
    // A group out of range leaves its words unwritten while later groups are still computed, so
    // after false the array is only partly filled.
    for (int group = 0; group < groups; ++group)
        common &= WordsOfFour(values + 16 * group, flips, words[group]);
    return common;
}

#else

bool HasFixed5Four() noexcept { return false; }

bool Fixed5WordsOfFours(const char*, int, bool, TFixed5Words4*) noexcept { return false; }

#endif

}  // namespace vantris::number_text
