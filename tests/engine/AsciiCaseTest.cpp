#include <gtest/gtest.h>

#include <string>

#include "AsciiCase.h"

namespace vantris {
namespace {

// Only A to Z fold: the characters beside them in ASCII and every byte beyond it (a UTF-8
// sequence, a Latin-1 letter) stay as they are, whatever the locale would make of them.
TEST(AsciiCaseTest, OnlyTheAsciiCapitalsFold) {
    EXPECT_EQ(AsciiLowerCase("Park.BSP"), "park.bsp");
    EXPECT_EQ(AsciiLowerCase("@AZ[`az{"), "@az[`az{");
    EXPECT_EQ(AsciiLowerCase("\xC9T\xC3\x89"), "\xC9t\xC3\x89");
    EXPECT_EQ(AsciiLowerCase(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(AsciiLowerCase(""), "");

    const struct {
        const char* Text;
        const char* End;
        bool Equal;
        bool EndsWith;
    } cases[] = {
        {".GLB", ".glb", true, true},   {"a.GlTf", ".gltf", false, true},
        {"x.txd", ".TXD", false, true}, {".tx", ".txd", false, false},
        {"", "", true, true},           {"park", "", false, true},
        {"\xC9", "\xE9", false, false}, {"@", "`", false, false},
        {"[", "{", false, false},       {"a.bsp\xC9", ".bsp", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.Text, c.End), c.Equal) << c.Text << " " << c.End;
        EXPECT_EQ(EndsWithIgnoringAsciiCase(c.Text, c.End), c.EndsWith) << c.Text << " " << c.End;
    }
}

}  // namespace
}  // namespace vantris
