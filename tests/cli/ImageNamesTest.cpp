// The file names texture names become, the same on both systems: safe on Windows, and compared
// as a Windows file system compares them.
#include <gtest/gtest.h>

#include "TextureJobs.h"
#include "platform/FileNames.h"

namespace vantris::testing {
namespace {

TEST(ImageNamesTest, DeviceNamesOfWindowsBecomeFileNames) {
    const struct {
        const char* Texture;
        const char* File;
    } cases[] = {
        {"CON", "CON_.png"},
        {"nul", "nul_.png"},
        {"AUX.txt", "AUX_.txt.png"},
        {"COM1", "COM1_.png"},
        {"com9", "com9_.png"},
        {"LPT1.png", "LPT1_.png.png"},
        {"LPT0", "LPT0_.png"},
        {"COM\xC2\xB9", "COM\xC2\xB9_.png"},
        {"CONIN$", "CONIN$_.png"},
        {"conout$.x", "conout$_.x.png"},
        {"NUL .txt", "NUL_ .txt.png"},
        // Not devices: written as they are.
        {"PRN ", "PRN _.png"},  // the blank kept, with the "_" that keeps it
        {"CLOCK$", "CLOCK$.png"},
        {"COM10", "COM10.png"},
        {"CONSOLE", "CONSOLE.png"},
        {"LPT", "LPT.png"},
        {"xCON", "xCON.png"},
        {"wall", "wall.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::PngNameFor(c.Texture), c.File) << c.Texture;
}

TEST(ImageNamesTest, NamesFoldAsAWindowsFileSystemComparesThem) {
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"Wall.png", "wALL.PNG", true},
        {"\xC3\x89t\xC3\xA9.png", "\xC3\xA9t\xC3\xA9.png", true},            // Été, été
        {"\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",         // Σίσυφος
         "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82", true},  // σίσυφος
        {"\xD0\x96", "\xD0\xB6", true},                                      // Ж, ж
        {"\xC2\xB5", "\xCE\x9C", true},                                      // micro sign, Μ
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false},                               // ß has no one-letter upper case
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // Deseret: beyond 16 bits
        {"a\xFF"
         "b",
         "A\xFF"
         "B",
         true},                            // a stray byte kept as it is
        {"e\xCC\x81", "\xC3\xA9", false},  // no normalisation
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FoldedName(c.A) == platform::FoldedName(c.B), c.Same) << c.A << " / " << c.B;
}

}  // namespace
}  // namespace vantris::testing
