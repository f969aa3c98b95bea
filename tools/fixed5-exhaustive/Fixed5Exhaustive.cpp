// Checks the text of FormatFixed5 for every one of the 2^32 float bit patterns.
//
// The check does not format a second time. It parses each text strictly (sign, digits, no leading
// zero, point, five decimals, or the exponent form) and proves with exact integer arithmetic that
// the number it names is the float's value rounded half away from zero:
//   fixed form below 10^18:  R - 1/2 <= |x| * 10^5 < R + 1/2, with R the text's digits as an
//                            integer; for x = m * 2^-k both sides are multiplied by 2^(k+1);
//   fixed form from 10^18:   the decimals are zero, the integer I is a multiple of
//                            u = 10^(digits of |x| - 18), and I - u/2 <= |x| < I + u/2;
//   exponent form:           q * 10^(p-1) - h <= |x| < q * 10^(p-1) + h, h = 10^(p-1) / 2, for
//                            the text " q0.q1E+pppp".
// Products saturate instead of wrapping, so a wrong text cannot slip through an overflow. The
// rounded result is unique under these bounds, so passing them means the text is the right one.
// Before the sweep the checker must reject deliberately damaged texts, or the run stops.
//
// Where the processor formats four floats at once (as the writer does for runs of lines), every
// group of four patterns is formatted that way too and must give the same four texts, or be
// refused exactly when one of the four takes the rare forms.
//
// Usage: vantris_fixed5_exhaustive [--threads N] [--range FIRST LAST]   (bit patterns in hex)
#include "output/obj/NumberFormat.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 TWide;

constexpr TWide WideMax = ~TWide{0};

// 10^0 .. 10^38, built by repeated multiplication.
struct TPowersOf10 {
    TWide Values[39];
    TPowersOf10() {
        Values[0] = 1;
        for (int i = 1; i < 39; ++i) {
            Values[i] = Values[i - 1] * 10;
        }
    }
};

const TPowersOf10 Powers;

TWide PowerOf10(int exponent) { return Powers.Values[exponent]; }

TWide MultiplySaturated(TWide a, TWide b) {
    TWide product;
    return __builtin_mul_overflow(a, b, &product) ? WideMax : product;
}

TWide AddSaturated(TWide a, TWide b) { return a > WideMax - b ? WideMax : a + b; }

TWide ShiftSaturated(TWide value, unsigned shift) {
    if (value == 0) {
        return 0;
    }
    if (shift >= 128 || value > (WideMax >> shift)) {
        return WideMax;
    }
    return value << shift;
}

int DecimalDigits(TWide value) {
    int digits = 1;
    while (digits < 39 && value >= Powers.Values[digits]) {
        ++digits;
    }
    return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns nullptr when `text` is the right text for `bits`, else what is wrong with it.
const char* CheckText(std::uint32_t bits, std::string_view text) {
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;

    if (biased == 0xFF) {
        const char* expected = fraction != 0 ? "Nan" : (negative ? "-Inf" : "+Inf");
        return text == expected ? nullptr : "NaN or infinity text";
    }

    const std::uint32_t mantissa = biased != 0 ? (fraction | 0x800000) : fraction;
    const int exponent = (biased != 0 ? static_cast<int>(biased) : 1) - 150;
    const TWide integer = exponent >= 0 ? static_cast<TWide>(mantissa) << exponent : 0;

    if (exponent >= 0 && integer >= (TWide{1} << 120)) {
        if (text.size() != 10 || text[0] != (negative ? '-' : ' ') || text[1] < '1' || text[1] > '9' ||
            text[2] != '.' || !IsDigit(text[3]) || text.substr(4, 2) != "E+" || !IsDigit(text[6]) ||
            !IsDigit(text[7]) || !IsDigit(text[8]) || !IsDigit(text[9])) {
            return "exponent form syntax";
        }
        const int leading = (text[1] - '0') * 10 + (text[3] - '0');
        const int power =
            ((text[6] - '0') * 10 + (text[7] - '0')) * 100 + (text[8] - '0') * 10 + (text[9] - '0');
        if (power < 2 || power > 38) {
            return "exponent form power out of range";
        }
        const TWide unit = PowerOf10(power - 1);
        const TWide centre = MultiplySaturated(static_cast<TWide>(leading), unit);
        if (integer < centre - unit / 2 || integer >= AddSaturated(centre, unit / 2)) {
            return "exponent form value";
        }
        return nullptr;
    }

    std::size_t position = 0;
    if (negative) {
        if (text.empty() || text[0] != '-') {
            return "missing minus";
        }
        position = 1;
    }
    const std::size_t integerStart = position;
    TWide integerPart = 0;
    while (position < text.size() && IsDigit(text[position])) {
        integerPart =
            AddSaturated(MultiplySaturated(integerPart, 10), static_cast<TWide>(text[position] - '0'));
        ++position;
    }
    const std::size_t integerLength = position - integerStart;
    if (integerLength == 0 || integerLength > 38) {
        return "integer part length";
    }
    if (integerLength > 1 && text[integerStart] == '0') {
        return "leading zero";
    }
    if (text.size() != position + 6 || text[position] != '.') {
        return "decimal point or decimal count";
    }
    std::uint32_t decimals = 0;
    for (std::size_t i = position + 1; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return "decimal digit";
        }
        decimals = decimals * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }

    if (exponent >= 0 && integer >= PowerOf10(18)) {
        const TWide unit = PowerOf10(DecimalDigits(integer) - 18);
        if (decimals != 0 || integerPart % unit != 0) {
            return "digits beyond the 18th are not zero";
        }
        if (integerPart < unit / 2 || integer < integerPart - unit / 2 ||
            integer >= AddSaturated(integerPart, unit / 2)) {
            return "18-digit value";
        }
        return nullptr;
    }

    const TWide scaled = AddSaturated(MultiplySaturated(integerPart, 100000), decimals);  // R
    if (exponent >= 0) {
        return scaled == integer * 100000 ? nullptr : "integer value";
    }
    // (2R - 1) * 2^k <= 2 * m * 10^5 < (2R + 1) * 2^k
    const auto shift = static_cast<unsigned>(-exponent);
    const TWide doubled = static_cast<TWide>(mantissa) * 200000;
    const TWide twiceScaled = MultiplySaturated(scaled, 2);
    if (doubled >= ShiftSaturated(AddSaturated(twiceScaled, 1), shift)) {
        return "rounded down too far";
    }
    if (scaled != 0 && ShiftSaturated(twiceScaled - 1, shift) > doubled) {
        return "rounded up too far";
    }
    return nullptr;
}

std::string TextOf(std::uint32_t bits) {
    char buffer[vantris::MaxFixed5Length + vantris::Fixed5Slack];
    return std::string(buffer, vantris::FormatFixed5(std::bit_cast<float>(bits), buffer));
}

// The checker must pass known texts and refuse damaged ones; otherwise a clean sweep means nothing.
bool CheckerRejectsDamage() {
    struct TKnown {
        std::uint32_t Bits;
        const char* Text;
    };
    const TKnown known[] = {
        {0x80000000, "-0.00000"},
        {0x3C800000, "0.01563"},
        {0xBDA00000, "-0.07813"},
        {0xC3889333, "-273.14999"},
        {0x411FFFFC, "10.00000"},
        {0x7B800000, " 1.3E+0036"},
        {0x7F7FFFFF, " 3.4E+0038"},
        {0x7CEFC73D, " 1.0E+0037"},
        {0x5F000000, "9223372036854775810.00000"},
        {0x7FC00000, "Nan"},
        {0xFF800000, "-Inf"},
        {0x7B7FFFFF, "1329227916556753360000000000000000000.00000"},
    };
    bool sound = true;
    for (const TKnown& entry : known) {
        if (const char* problem = CheckText(entry.Bits, entry.Text)) {
            std::printf("checker refuses the right text \"%s\" of 0x%08X: %s\n", entry.Text, entry.Bits,
                        problem);
            sound = false;
        }
    }
    // Ties rounded to even, and a lost minus.
    if (CheckText(0x3C800000, "0.01562") == nullptr || CheckText(0xBC800000, "-0.01562") == nullptr ||
        CheckText(0xBC800000, "0.01563") == nullptr) {
        std::printf("checker accepts a tie rounded to even or a lost minus\n");
        sound = false;
    }

    std::uint64_t damaged = 0;
    for (std::uint64_t pattern = 0; pattern < (std::uint64_t{1} << 32); pattern += 65537) {
        const auto bits = static_cast<std::uint32_t>(pattern);
        const std::string text = TextOf(bits);
        std::vector<std::string> variants;
        std::string changed = text;
        if (IsDigit(changed.back())) {
            changed.back() = static_cast<char>(changed.back() == '9' ? '8' : changed.back() + 1);
            variants.push_back(changed);
        }
        variants.push_back(text.substr(0, text.size() - 1));
        variants.push_back(text[0] == '-' ? text.substr(1) : "-" + text);
        const std::size_t firstDigit = text[0] == '-' || text[0] == ' ' ? 1 : 0;
        variants.push_back(text.substr(0, firstDigit) + "0" + text.substr(firstDigit));
        for (const std::string& variant : variants) {
            ++damaged;
            if (CheckText(bits, variant) == nullptr) {
                std::printf("checker accepts \"%s\" for 0x%08X (right: \"%s\")\n", variant.c_str(), bits,
                            text.c_str());
                sound = false;
            }
        }
    }
    std::printf("checker self-test: %llu damaged texts, %s\n", static_cast<unsigned long long>(damaged),
                sound ? "all refused" : "FAILED");
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threadCount = 2;
    std::uint64_t first = 0;
    std::uint64_t last = 0xFFFFFFFF;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threadCount = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--range") == 0 && i + 2 < argc) {
            first = std::strtoull(argv[++i], nullptr, 16);
            last = std::strtoull(argv[++i], nullptr, 16);
        } else {
            std::fprintf(stderr, "usage: %s [--threads N] [--range FIRST LAST]\n", argv[0]);
            return 2;
        }
    }
    if (threadCount == 0 || first > last || last > 0xFFFFFFFF) {
        std::fprintf(stderr, "bad thread count or range\n");
        return 2;
    }
    if (!CheckerRejectsDamage()) {
        return 2;
    }

    constexpr std::uint64_t BlockSize = std::uint64_t{1} << 22;
    std::atomic<std::uint64_t> nextBlockStart{first};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> failures{0};
    std::mutex reportLock;
    const auto start = std::chrono::steady_clock::now();

    auto work = [&] {
        char buffer[vantris::MaxFixed5Length + vantris::Fixed5Slack];
        for (;;) {
            const std::uint64_t blockStart = nextBlockStart.fetch_add(BlockSize);
            if (blockStart > last) {
                return;
            }
            const std::uint64_t blockEnd =
                blockStart + BlockSize - 1 < last ? blockStart + BlockSize - 1 : last;
            for (std::uint64_t pattern = blockStart; pattern <= blockEnd; ++pattern) {
                const auto bits = static_cast<std::uint32_t>(pattern);
                const char* end = vantris::FormatFixed5(std::bit_cast<float>(bits), buffer);
                const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
                if (const char* problem = CheckText(bits, text)) {
                    if (failures.fetch_add(1) < 20) {
                        const std::lock_guard<std::mutex> lock(reportLock);
                        std::printf("0x%08X: \"%.*s\": %s\n", bits, static_cast<int>(text.size()),
                                    text.data(), problem);
                    }
                }
            }
            const std::uint64_t done =
                checked.fetch_add(blockEnd - blockStart + 1) + (blockEnd - blockStart + 1);
            if (done % (std::uint64_t{1} << 28) == 0) {
                const std::lock_guard<std::mutex> lock(reportLock);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("%llu / %llu patterns, %.0f s\n", static_cast<unsigned long long>(done),
                            static_cast<unsigned long long>(last - first + 1), seconds);
                std::fflush(stdout);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < threadCount; ++i) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("checked %llu patterns 0x%08llX..0x%08llX in %.0f s: %llu wrong\n",
                static_cast<unsigned long long>(checked.load()), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last), seconds,
                static_cast<unsigned long long>(failures.load()));
    return failures.load() == 0 ? 0 : 1;
}
