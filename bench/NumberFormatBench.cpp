// Number texts of the OBJ lines against std::to_chars on the same values, written one after the
// other into a small buffer as the writer does.
#include "output/obj/NumberFormat.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::size_t ValueCount = 1'000'000;

// Positions within +-10^4 with arbitrary fractions, texture coordinates within +-8, values on
// a 1/64 grid as editors snap them (odd multiples are ties at the fifth decimal), and values
// near zero, zeros of both signs included.
const std::vector<float>& LevelValues() {
    static const std::vector<float> values = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> position(-10000.0f, 10000.0f);
        std::uniform_real_distribution<float> texture(-8.0f, 8.0f);
        std::uniform_int_distribution<int> grid(-639999, 639999);
        std::uniform_real_distribution<float> small(-0.01f, 0.01f);
        std::vector<float> result(ValueCount);
        for (std::size_t i = 0; i < result.size(); ++i) {
            switch (i % 10) {
                case 0:
                case 1:
                case 2:
                case 3:
                    result[i] = position(random);
                    break;
                case 4:
                case 5:
                case 6:
                    result[i] = texture(random);
                    break;
                case 7:
                case 8:
                    result[i] = static_cast<float>(grid(random)) / 64.0f;
                    break;
                default:
                    result[i] = (i % 30 == 9) ? (i % 60 == 9 ? 0.0f : -0.0f) : small(random);
                    break;
            }
        }
        return result;
    }();
    return values;
}

// Every bit pattern equally likely: all exponents, the exponent form, NaNs and infinities.
const std::vector<float>& FullRangeValues() {
    static const std::vector<float> values = [] {
        std::mt19937 random(43);
        std::vector<float> result(ValueCount);
        for (float& value : result) value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        return result;
    }();
    return values;
}

// Vertex numbers of face lines in a world of a few million vertices.
const std::vector<std::int32_t>& FaceNumbers() {
    static const std::vector<std::int32_t> values = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<std::int32_t> number(1, 4'000'000);
        std::vector<std::int32_t> result(ValueCount);
        for (auto& value : result) value = number(random);
        return result;
    }();
    return values;
}

// Room for a run of texts; reused from the start when full, like a write buffer.
constexpr std::size_t TextBufferSize = 1 << 16;
constexpr std::size_t LongestText = 64;

template <typename TValue, typename TFormat>
void FormatAll(benchmark::State& state, const std::vector<TValue>& values, TFormat format) {
    std::vector<char> buffer(TextBufferSize);
    char* const limit = buffer.data() + buffer.size() - LongestText;
    for (auto _ : state) {
        char* out = buffer.data();
        for (const TValue value : values) {
            out = format(value, out);
            *out++ = ' ';
            if (out > limit) out = buffer.data();
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

char* Fixed5(float value, char* out) { return vantris::FormatFixed5(value, out); }

char* ToCharsFixed5(float value, char* out) {
    return std::to_chars(out, out + LongestText, value, std::chars_format::fixed, 5).ptr;
}

char* Int32(std::int32_t value, char* out) { return vantris::FormatInt32(value, out); }

char* ToCharsInt32(std::int32_t value, char* out) { return std::to_chars(out, out + LongestText, value).ptr; }

[[maybe_unused]] const bool Registered = [] {
    benchmark::RegisterBenchmark("FormatFixed5/Level",
                                 [](benchmark::State& s) { FormatAll(s, LevelValues(), Fixed5); });
    benchmark::RegisterBenchmark("ToCharsFixed5/Level",
                                 [](benchmark::State& s) { FormatAll(s, LevelValues(), ToCharsFixed5); });
    benchmark::RegisterBenchmark("FormatFixed5/FullRange",
                                 [](benchmark::State& s) { FormatAll(s, FullRangeValues(), Fixed5); });
    benchmark::RegisterBenchmark("ToCharsFixed5/FullRange",
                                 [](benchmark::State& s) { FormatAll(s, FullRangeValues(), ToCharsFixed5); });
    benchmark::RegisterBenchmark("FormatInt32/FaceNumbers",
                                 [](benchmark::State& s) { FormatAll(s, FaceNumbers(), Int32); });
    benchmark::RegisterBenchmark("ToCharsInt32/FaceNumbers",
                                 [](benchmark::State& s) { FormatAll(s, FaceNumbers(), ToCharsInt32); });
    return true;
}();

}  // namespace
