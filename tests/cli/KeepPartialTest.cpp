// --keep-partial with the default reading on a damaged level: what the file holds up to the damage
// is written and kept, and the run still fails with the damage message. Without the switch the
// file is refused before anything is written.
#include <gtest/gtest.h>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

std::size_t CountLines(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

// A generated level of six sectors and the same level cut after its third sector's Bin Mesh, in
// the fourth sector's positions.
struct TCutLevel {
    TScratchDirectory Directory;
    std::string Whole;
    TCutLevel() {
        WriteWorldWith(Directory / "whole.bsp", SmallWorldOptions(levelgen::TLayout{}, 11, 6));
        Whole = ReadWholeFile(Directory / "whole.bsp");
        WriteWholeFile(Directory / "cut.bsp",
                       Whole.substr(0, SectorStructOffsets(Whole).at(3) + 12 + 44 + 20));
    }
};

TEST(KeepPartialTest, ADamagedLevelKeepsWhatItHoldsBeforeTheDamage) {
    TCutLevel level;
    const TProgramResult whole = RunCli({"-q", "whole.bsp", "-o", "whole"}, level.Directory.Path());
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    const TOutputs wholeFiles = FilesOf(level.Directory / "whole.obj");
    const std::string& wholeObj = wholeFiles.Obj;

    const TProgramResult cut =
        RunCli({"-q", "--keep-partial", "cut.bsp", "-o", "whole"}, level.Directory.Path());
    EXPECT_EQ(cut.Status, 1);
    EXPECT_TRUE(
        Contains(cut.Err, "vantris-cli: cut.bsp: cut short: the World at byte 0 says it ends at byte " +
                              std::to_string(level.Whole.size())))
        << cut.Err;
    EXPECT_TRUE(Contains(cut.Err, "whole.obj and whole.obj.mtl keep what the file holds before it"))
        << cut.Err;
    const std::string partObj = ReadWholeFile(level.Directory / "whole.obj");
    // The first three sectors, vertices and faces, as the whole level's conversion writes them.
    EXPECT_EQ(CountLines(partObj, "# Object number"), 3u) << partObj.substr(0, 400);
    EXPECT_GT(CountLines(partObj, "f "), 0u);
    EXPECT_EQ(wholeObj.compare(0, partObj.size(), partObj), 0) << "not a prefix of the whole conversion";
    EXPECT_LT(partObj.size(), wholeObj.size());
    // The Material List comes before the sectors: every entry is there.
    EXPECT_EQ(ReadWholeFile(level.Directory / "whole.obj.mtl"), wholeFiles.Mtl);
}

TEST(KeepPartialTest, WithoutTheSwitchADamagedLevelWritesNothing) {
    TCutLevel level;
    const TProgramResult cut = RunCli({"-q", "cut.bsp"}, level.Directory.Path());
    EXPECT_EQ(cut.Status, 1);
    EXPECT_TRUE(Contains(cut.Err, "vantris-cli: cut.bsp: cut short:")) << cut.Err;
    EXPECT_FALSE(Contains(cut.Err, "keep what")) << cut.Err;
    EXPECT_FALSE(fs::exists(level.Directory / "cut.obj"));
}

TEST(KeepPartialTest, ASectorThatFitsNoLayoutEndsTheKeptPart) {
    TScratchDirectory directory;
    WriteWorldWith(directory / "level.bsp", SmallWorldOptions(levelgen::TLayout{}, 5, 4));
    std::string bytes = ReadWholeFile(directory / "level.bsp");
    // The third sector's vertex count grows by one: its Struct fits no layout.
    const std::size_t third = SectorStructOffsets(bytes).at(2);
    const std::int32_t vertices = I32At(bytes, third + 12 + 8) + 1;
    std::memcpy(bytes.data() + third + 12 + 8, &vertices, 4);
    WriteWholeFile(directory / "level.bsp", bytes);

    const TProgramResult run = RunCli({"-q", "--keep-partial", "level.bsp"}, directory.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(
        run.Err, "level.bsp: damaged: sector 3 at byte " + std::to_string(third) + " fits no vertex layout"))
        << run.Err;
    EXPECT_EQ(CountLines(ReadWholeFile(directory / "level.obj"), "# Object number"), 2u);
}

TEST(KeepPartialTest, CheckOnACutLevelTellsTheWorldItFound) {
    TCutLevel level;
    const TProgramResult check = RunCli({"--check", "cut.bsp"}, level.Directory.Path());
    EXPECT_EQ(check.Status, 1);
    EXPECT_FALSE(Contains(check.Out, "none (no World)")) << check.Out;
    EXPECT_TRUE(Contains(check.Out, "version stamp:   0x")) << check.Out;
    EXPECT_TRUE(Contains(check.Out, "sectors:         3 ")) << check.Out;
    EXPECT_TRUE(Contains(check.Out, "damaged:         cut short:")) << check.Out;
}

}  // namespace
}  // namespace vantris::testing
