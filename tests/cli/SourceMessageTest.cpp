// Messages that say what to do: a missing output folder said once, and files that are no level
// named for what they are.
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "platform/Paths.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// Three sources share one missing -d folder, and the whole of standard error is compared, so a
// message repeated for each source would fail the test. Status 2 marks the run as refused before
// any conversion.
TEST(SourceMessageTest, AMissingOutputFolderIsSaidOnce) {
    TScratchDirectory dir;
    for (const char* name : {"a.bsp", "b.bsp", "c.bsp"}) WriteWorld(dir / name, {});
    const TProgramResult result = RunCli({"a.bsp", "b.bsp", "c.bsp", "-d", "out1"}, dir.Path());
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Err,
              "vantris-cli: the output folder out1 (-d) does not exist; create it first (mkdir out1) or give "
              "another; nothing converted\n");
    // With -o the missing folder counts as the failure of that one file, so the status is 1 rather
    // than 2.
    const TProgramResult single = RunCli({"a.bsp", "-o", "nowhere/a"}, dir.Path());
    EXPECT_EQ(single.Status, 1);
    EXPECT_TRUE(Contains(single.Err, "Invalid filename (the folder nowhere does not exist)")) << single.Err;
}

TEST(SourceMessageTest, FilesThatAreNoLevelAreNamedForWhatTheyAre) {
    TScratchDirectory dir;
    // A bare chunk of 40 bytes: the 12-byte header, whose little-endian type is 0x10, and the 28
    // bytes of zeros its size field announces.
    std::string clump(40, '\0');
    clump[0] = 0x10;
    clump[4] = 28;
    WriteWholeFile(dir / "skater.dff", clump);
    // Only the ZIP signature is real; the filler after it means the file must be known by its
    // first bytes.
    WriteWholeFile(dir / "levels.zip", std::string("PK\x03\x04", 4) + std::string(40, 'x'));
    fs::create_directory(dir / "levels");
    const struct {
        const char* Source;
        std::string Message;
    } cases[] = {
        {"skater.dff",
         "skater.dff: not a RenderWare world: it is a model (the first chunk at byte 0 is a Clump, type "
         "0x10, as in a .dff file); a level's geometry is in its .bsp file"},
        {"levels.zip",
         "levels.zip: not a RenderWare world: it is a ZIP archive (\"PK\" at byte 0); unpack it and convert "
         "the .bsp files inside"},
        {"levels", "levels: a folder, not a level; give the levels in it, such as levels" +
                       std::string(1, platform::PreferredSeparator) + "*.bsp"},
    };
    for (const auto& c : cases) {
        for (const char* action : {"", "--check"}) {
            std::vector<std::string> args{c.Source};
            // Inserted in front, giving --check skater.dff; the other pass runs the source by
            // itself.
            if (*action) args.insert(args.begin(), action);
            const TProgramResult result = RunCli(args, dir.Path());
            EXPECT_EQ(result.Status, 1) << c.Source;
            if (*action) {
                // The report tells it where it tells a level's damage.
                const std::string what = c.Message.substr(c.Message.find(": ") + 2);
                // The text after the first ": " is sought, without the source's name, and in both
                // streams joined, so either may carry it.
                EXPECT_TRUE(Contains(result.Out + result.Err, what)) << result.Out << result.Err;
            } else {
                // A plain conversion must print this line and nothing else to standard error.
                EXPECT_EQ(result.Err, "vantris-cli: " + c.Message + "\n");
            }
        }
    }
}

}  // namespace
}  // namespace vantris::testing
