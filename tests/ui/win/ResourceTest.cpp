// The resources that tell the two window programs apart: Vantris.exe carries the application
// manifest (type 24, identifier 1, neutral language) with exactly its bytes, VantrisClassic.exe
// carries none; both carry MAINICON, one 32 x 32 image in 16 colours.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ConversionFixture.h"

namespace {

class TModule {
public:
    explicit TModule(const char* path)
        : Handle(::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    }
    ~TModule() {
        if (Handle) ::FreeLibrary(Handle);
    }
    HMODULE Handle;
};

std::string ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    const HRSRC found = ::FindResourceExA(module, type, name, language);
    if (!found) return {};
    const HGLOBAL loaded = ::LoadResource(module, found);
    return std::string(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
}

int ManifestCount(HMODULE module) {
    int count = 0;
    ::EnumResourceNamesA(
        module, MAKEINTRESOURCEA(24),
        [](HMODULE, LPCSTR, LPSTR, LONG_PTR counter) -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&count));
    return count;
}

// The manifest as a 64-bit program must carry it: both processor architectures name amd64, every
// other byte as written for the window programs.
std::string ExpectedManifest() {
    std::string text = vantris::testing::ReadWholeFile(VANTRIS_SOURCE_MANIFEST);
    const std::string x86 = "processorArchitecture=\"X86\"";
    int replaced = 0;
    for (std::size_t at; (at = text.find(x86)) != std::string::npos; ++replaced)
        text.replace(at, x86.size(), "processorArchitecture=\"amd64\"");
    EXPECT_EQ(replaced, 2);
    return text;
}

TEST(ResourceTest, VantrisCarriesTheManifestWithExactlyItsBytes) {
    const TModule program(VANTRIS_EXE);
    ASSERT_TRUE(program.Handle) << VANTRIS_EXE;
    const std::string manifest = ResourceBytes(program.Handle, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1),
                                               MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    EXPECT_EQ(manifest, ExpectedManifest());
    EXPECT_TRUE(manifest.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_EQ(ManifestCount(program.Handle), 1);
}

TEST(ResourceTest, VantrisClassicCarriesNoManifest) {
    const TModule program(VANTRIS_CLASSIC_EXE);
    ASSERT_TRUE(program.Handle) << VANTRIS_CLASSIC_EXE;
    EXPECT_EQ(ManifestCount(program.Handle), 0);
}

TEST(ResourceTest, BothCarryMainIconOf32By32In16Colours) {
    for (const char* path : {VANTRIS_EXE, VANTRIS_CLASSIC_EXE}) {
        const TModule program(path);
        ASSERT_TRUE(program.Handle) << path;
        const std::string group = ResourceBytes(program.Handle, MAKEINTRESOURCEA(14), "MAINICON",
                                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
        // GRPICONDIR: reserved, type 1, one entry; the entry: width, height, colours, ..., bits.
        ASSERT_EQ(group.size(), 6u + 14u) << path;
        EXPECT_EQ(group[4], 1) << "one image";
        EXPECT_EQ(static_cast<unsigned char>(group[6]), 32u);
        EXPECT_EQ(static_cast<unsigned char>(group[7]), 32u);
        EXPECT_EQ(static_cast<unsigned char>(group[8]), 16u) << "16 colours";
        EXPECT_EQ(group[12], 4) << "4 bits per pixel";
    }
}

}  // namespace
