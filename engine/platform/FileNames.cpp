/*
 * Recognises names that Windows reserves for devices, and folds names to upper case so that
 * spellings differing only in case compare equal. Device names are matched on the part before the
 * first dot, ignoring ASCII case. Folding walks the UTF-8 text, looks up each decoded code unit in
 * a sorted table of runs and encodes the result again; bytes it cannot decode, and characters
 * beyond 16 bits, pass through unchanged. The functions share only the constant table, so they can
 * be called in whatever order.
 */
#include "platform/FileNames.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "AsciiCase.h"

namespace vantris::platform {

namespace {

// A stretch of code units, both ends included, that reach upper case by adding the same Delta.
// UpperOf searches by First, so the runs must stay sorted and must not overlap. The run 0x0101 to
// 0x012F with step 2 maps 0x0103 to 0x0102 and leaves 0x0104 alone.
struct TUpperRun {
    std::uint16_t First;
    std::uint16_t Last;
    std::uint8_t Step;  // 1: every code unit of the run; 2: every other one
    // Needs more than 16 bits: the table holds differences such as 42319 and -38864.
    std::int32_t Delta;
};

// Made by tools/gen-name-folding.
// Unicode 14.0.0, 1163 code units in 184 runs.
constexpr TUpperRun UpperRuns[] = {
    {0x0061, 0x007A, 1, -32},    {0x00B5, 0x00B5, 1, 743},   {0x00E0, 0x00F6, 1, -32},
    {0x00F8, 0x00FE, 1, -32},    {0x00FF, 0x00FF, 1, 121},   {0x0101, 0x012F, 2, -1},
    {0x0131, 0x0131, 1, -232},   {0x0133, 0x0137, 2, -1},    {0x013A, 0x0148, 2, -1},
    {0x014B, 0x0177, 2, -1},     {0x017A, 0x017E, 2, -1},    {0x017F, 0x017F, 1, -300},
    {0x0180, 0x0180, 1, 195},    {0x0183, 0x0185, 2, -1},    {0x0188, 0x0188, 1, -1},
    {0x018C, 0x018C, 1, -1},     {0x0192, 0x0192, 1, -1},    {0x0195, 0x0195, 1, 97},
    {0x0199, 0x0199, 1, -1},     {0x019A, 0x019A, 1, 163},   {0x019E, 0x019E, 1, 130},
    {0x01A1, 0x01A5, 2, -1},     {0x01A8, 0x01A8, 1, -1},    {0x01AD, 0x01AD, 1, -1},
    {0x01B0, 0x01B0, 1, -1},     {0x01B4, 0x01B6, 2, -1},    {0x01B9, 0x01B9, 1, -1},
    {0x01BD, 0x01BD, 1, -1},     {0x01BF, 0x01BF, 1, 56},    {0x01C5, 0x01C5, 1, -1},
    {0x01C6, 0x01C6, 1, -2},     {0x01C8, 0x01C8, 1, -1},    {0x01C9, 0x01C9, 1, -2},
    {0x01CB, 0x01CB, 1, -1},     {0x01CC, 0x01CC, 1, -2},    {0x01CE, 0x01DC, 2, -1},
    {0x01DD, 0x01DD, 1, -79},    {0x01DF, 0x01EF, 2, -1},    {0x01F2, 0x01F2, 1, -1},
    {0x01F3, 0x01F3, 1, -2},     {0x01F5, 0x01F5, 1, -1},    {0x01F9, 0x021F, 2, -1},
    {0x0223, 0x0233, 2, -1},     {0x023C, 0x023C, 1, -1},    {0x023F, 0x0240, 1, 10815},
    {0x0242, 0x0242, 1, -1},     {0x0247, 0x024F, 2, -1},    {0x0250, 0x0250, 1, 10783},
    {0x0251, 0x0251, 1, 10780},  {0x0252, 0x0252, 1, 10782}, {0x0253, 0x0253, 1, -210},
    {0x0254, 0x0254, 1, -206},   {0x0256, 0x0257, 1, -205},  {0x0259, 0x0259, 1, -202},
    {0x025B, 0x025B, 1, -203},   {0x025C, 0x025C, 1, 42319}, {0x0260, 0x0260, 1, -205},
    {0x0261, 0x0261, 1, 42315},  {0x0263, 0x0263, 1, -207},  {0x0265, 0x0265, 1, 42280},
    {0x0266, 0x0266, 1, 42308},  {0x0268, 0x0268, 1, -209},  {0x0269, 0x0269, 1, -211},
    {0x026A, 0x026A, 1, 42308},  {0x026B, 0x026B, 1, 10743}, {0x026C, 0x026C, 1, 42305},
    {0x026F, 0x026F, 1, -211},   {0x0271, 0x0271, 1, 10749}, {0x0272, 0x0272, 1, -213},
    {0x0275, 0x0275, 1, -214},   {0x027D, 0x027D, 1, 10727}, {0x0280, 0x0280, 1, -218},
    {0x0282, 0x0282, 1, 42307},  {0x0283, 0x0283, 1, -218},  {0x0287, 0x0287, 1, 42282},
    {0x0288, 0x0288, 1, -218},   {0x0289, 0x0289, 1, -69},   {0x028A, 0x028B, 1, -217},
    {0x028C, 0x028C, 1, -71},    {0x0292, 0x0292, 1, -219},  {0x029D, 0x029D, 1, 42261},
    {0x029E, 0x029E, 1, 42258},  {0x0345, 0x0345, 1, 84},    {0x0371, 0x0373, 2, -1},
    {0x0377, 0x0377, 1, -1},     {0x037B, 0x037D, 1, 130},   {0x03AC, 0x03AC, 1, -38},
    {0x03AD, 0x03AF, 1, -37},    {0x03B1, 0x03C1, 1, -32},   {0x03C2, 0x03C2, 1, -31},
    {0x03C3, 0x03CB, 1, -32},    {0x03CC, 0x03CC, 1, -64},   {0x03CD, 0x03CE, 1, -63},
    {0x03D0, 0x03D0, 1, -62},    {0x03D1, 0x03D1, 1, -57},   {0x03D5, 0x03D5, 1, -47},
    {0x03D6, 0x03D6, 1, -54},    {0x03D7, 0x03D7, 1, -8},    {0x03D9, 0x03EF, 2, -1},
    {0x03F0, 0x03F0, 1, -86},    {0x03F1, 0x03F1, 1, -80},   {0x03F2, 0x03F2, 1, 7},
    {0x03F3, 0x03F3, 1, -116},   {0x03F5, 0x03F5, 1, -96},   {0x03F8, 0x03F8, 1, -1},
    {0x03FB, 0x03FB, 1, -1},     {0x0430, 0x044F, 1, -32},   {0x0450, 0x045F, 1, -80},
    {0x0461, 0x0481, 2, -1},     {0x048B, 0x04BF, 2, -1},    {0x04C2, 0x04CE, 2, -1},
    {0x04CF, 0x04CF, 1, -15},    {0x04D1, 0x052F, 2, -1},    {0x0561, 0x0586, 1, -48},
    {0x10D0, 0x10FA, 1, 3008},   {0x10FD, 0x10FF, 1, 3008},  {0x13F8, 0x13FD, 1, -8},
    {0x1C80, 0x1C80, 1, -6254},  {0x1C81, 0x1C81, 1, -6253}, {0x1C82, 0x1C82, 1, -6244},
    {0x1C83, 0x1C84, 1, -6242},  {0x1C85, 0x1C85, 1, -6243}, {0x1C86, 0x1C86, 1, -6236},
    {0x1C87, 0x1C87, 1, -6181},  {0x1C88, 0x1C88, 1, 35266}, {0x1D79, 0x1D79, 1, 35332},
    {0x1D7D, 0x1D7D, 1, 3814},   {0x1D8E, 0x1D8E, 1, 35384}, {0x1E01, 0x1E95, 2, -1},
    {0x1E9B, 0x1E9B, 1, -59},    {0x1EA1, 0x1EFF, 2, -1},    {0x1F00, 0x1F07, 1, 8},
    {0x1F10, 0x1F15, 1, 8},      {0x1F20, 0x1F27, 1, 8},     {0x1F30, 0x1F37, 1, 8},
    {0x1F40, 0x1F45, 1, 8},      {0x1F51, 0x1F57, 2, 8},     {0x1F60, 0x1F67, 1, 8},
    {0x1F70, 0x1F71, 1, 74},     {0x1F72, 0x1F75, 1, 86},    {0x1F76, 0x1F77, 1, 100},
    {0x1F78, 0x1F79, 1, 128},    {0x1F7A, 0x1F7B, 1, 112},   {0x1F7C, 0x1F7D, 1, 126},
    {0x1FB0, 0x1FB1, 1, 8},      {0x1FBE, 0x1FBE, 1, -7205}, {0x1FD0, 0x1FD1, 1, 8},
    {0x1FE0, 0x1FE1, 1, 8},      {0x1FE5, 0x1FE5, 1, 7},     {0x214E, 0x214E, 1, -28},
    {0x2170, 0x217F, 1, -16},    {0x2184, 0x2184, 1, -1},    {0x24D0, 0x24E9, 1, -26},
    {0x2C30, 0x2C5F, 1, -48},    {0x2C61, 0x2C61, 1, -1},    {0x2C65, 0x2C65, 1, -10795},
    {0x2C66, 0x2C66, 1, -10792}, {0x2C68, 0x2C6C, 2, -1},    {0x2C73, 0x2C73, 1, -1},
    {0x2C76, 0x2C76, 1, -1},     {0x2C81, 0x2CE3, 2, -1},    {0x2CEC, 0x2CEE, 2, -1},
    {0x2CF3, 0x2CF3, 1, -1},     {0x2D00, 0x2D25, 1, -7264}, {0x2D27, 0x2D27, 1, -7264},
    {0x2D2D, 0x2D2D, 1, -7264},  {0xA641, 0xA66D, 2, -1},    {0xA681, 0xA69B, 2, -1},
    {0xA723, 0xA72F, 2, -1},     {0xA733, 0xA76F, 2, -1},    {0xA77A, 0xA77C, 2, -1},
    {0xA77F, 0xA787, 2, -1},     {0xA78C, 0xA78C, 1, -1},    {0xA791, 0xA793, 2, -1},
    {0xA794, 0xA794, 1, 48},     {0xA797, 0xA7A9, 2, -1},    {0xA7B5, 0xA7C3, 2, -1},
    {0xA7C8, 0xA7CA, 2, -1},     {0xA7D1, 0xA7D1, 1, -1},    {0xA7D7, 0xA7D9, 2, -1},
    {0xA7F6, 0xA7F6, 1, -1},     {0xAB53, 0xAB53, 1, -928},  {0xAB70, 0xABBF, 1, -38864},
    {0xFF41, 0xFF5A, 1, -32}};

// Returns the unit itself when it has no upper case in the table. The search finds the first run
// starting after the unit, so the run before it is the only one that can hold it.
char32_t UpperOf(char32_t unit) {
    const auto run = std::upper_bound(std::begin(UpperRuns), std::end(UpperRuns), unit,
                                      [](char32_t u, const TUpperRun& r) { return u < r.First; });
    // Units below the first run, 0x0061, have no run before them, and stepping back would leave
    // the table.
    if (run == std::begin(UpperRuns)) return unit;
    const TUpperRun& found = *(run - 1);
    // The unit may lie in a gap between runs or on a skipped place within one. 0x00F7 is past the
    // end of the run 0x00E0 to 0x00F6, and 0x0102 is one off in a run of step 2; both stay as they
    // are.
    if (unit > found.Last || (unit - found.First) % found.Step != 0) return unit;
    // Added as signed numbers, since Delta goes both ways: 0x00E9 - 32 gives 0x00C9, and 0x00FF +
    // 121 gives 0x0178.
    return static_cast<char32_t>(static_cast<std::int32_t>(unit) + found.Delta);
}

// Writes one to three bytes, so the point must be below 0x10000. 0x00C9 becomes C3 89.
void AppendUtf8(std::string& text, char32_t point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

bool IsDeviceName(std::string_view name) {
    // Only the first dot counts, so "nul.tar.gz" is tested as "nul"; without a dot the whole name
    // is the stem. Spaces before the dot are dropped too, making "aux .txt" a device name, while
    // leading spaces stay and prevent a match.
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (EqualsIgnoringAsciiCase(stem, device)) return true;
    // Requiring four bytes turns away a bare "COM" or "LPT" and keeps the cut after the third
    // letter within the stem.
    if (stem.size() < 4 || !(EqualsIgnoringAsciiCase(stem.substr(0, 3), "COM") ||
                             EqualsIgnoringAsciiCase(stem.substr(0, 3), "LPT")))
        return false;
    // Exactly one digit, 0 included, or one superscript may follow: "com1" is a device name and
    // "com10" is not. A superscript is two bytes long, so it is compared as a string.
    const std::string_view number = stem.substr(3);
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    // Superscript one, two and three in UTF-8.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The result serves for comparing names: "é" and "É" both come out as the bytes C3 89. An empty
// name gives an empty result.
std::string FoldedName(std::string_view name) {
    std::string folded;
    // Only a first estimate, since folding can change the length: 0x0131 shrinks from two bytes to
    // one, and 0x0250 grows from two to three.
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        // Two- and three-byte sequences hold the code units that fold; anything else, valid or
        // not, is kept byte for byte.
        std::size_t length = 0;
        // A length still 0 after the tests below means that no usable sequence starts at this
        // byte. Each test checks that the following bytes exist before reading them, so a sequence
        // cut off by the end of the name ends up here as well.
        char32_t point = 0;
        if (byte < 0x80) {
            length = 1;
            point = byte;
        } else if ((byte & 0xE0) == 0xC0 && at + 1 < name.size() && (name[at + 1] & 0xC0) == 0x80) {
            length = 2;
            point = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(name[at + 1]) & 0x3Fu);
            // Rejects a character spelled with more bytes than it needs. C1 81 would decode to
            // 0x41 and come out as plain "A", making two different byte strings equal.
            if (point < 0x80) length = 0;
        } else if ((byte & 0xF0) == 0xE0 && at + 2 < name.size() && (name[at + 1] & 0xC0) == 0x80 &&
                   (name[at + 2] & 0xC0) == 0x80) {
            length = 3;
            // Four, six and six bits are joined: E2 B1 A5 gives 0x2C65, which folds to 0x023A and
            // is written as the two bytes C8 BA.
            point = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(name[at + 1]) & 0x3Fu) << 6) |
                    (static_cast<unsigned char>(name[at + 2]) & 0x3Fu);
            // Besides overlong spellings, this turns away the surrogate range 0xD800 to 0xDFFF,
            // which is not valid in UTF-8.
            if (point < 0x800 || (point >= 0xD800 && point < 0xE000)) length = 0;
        }
        if (length == 0) {
            // Moves on by a single byte. The lead byte of a four-byte character is copied here,
            // and its continuation bytes follow one by one, since none of them passes as the start
            // of a sequence.
            folded += name[at++];
            continue;
        }
        // Characters without an upper case are encoded back to the bytes they came from, because
        // only shortest spellings get this far.
        AppendUtf8(folded, UpperOf(point));
        at += length;
    }
    return folded;
}

}  // namespace vantris::platform
