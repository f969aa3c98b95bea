// The system's part in replacing an output whole: a temporary created only where no file is, the
// earlier file's mode and owner taken over, the rename over it, the removals.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "platform/FileSystem.h"

namespace vantris {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TScratchDirectory;
using testing::WriteWholeFile;

TEST(ReplacementFileTest, ANewFileIsCreatedOnlyWhereNoFileIs) {
    const TScratchDirectory scratch;
    WriteWholeFile(scratch / "taken", "earlier");
    struct TCase {
        const char* Name;
        int Expected;  // 0 created, -1 a file is there, 1 any error number of the system's
    } cases[] = {{"new", 0}, {"taken", -1}, {"missing/new", 1}};
    for (const TCase& c : cases) {
        const int result = platform::CreateNewFile((scratch / c.Name).string(), {});
        if (c.Expected == 1)
            EXPECT_GT(result, 0) << c.Name;
        else
            EXPECT_EQ(result, c.Expected) << c.Name;
    }
    EXPECT_EQ(ReadWholeFile(scratch / "new"), "");
    EXPECT_EQ(ReadWholeFile(scratch / "taken"), "earlier");
}

TEST(ReplacementFileTest, TheReplacementKeepsTheEarlierFilesModeWhereTheSystemHasOne) {
    const TScratchDirectory scratch;
    WriteWholeFile(scratch / "model.obj", "earlier");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(scratch / "model.obj", mode, fs::perm_options::replace);
    const platform::TReplacedFileTraits traits =
        platform::TraitsOfRegularFile((scratch / "model.obj").string());
    EXPECT_FALSE(platform::TraitsOfRegularFile((scratch / "missing").string()).Known);
    EXPECT_FALSE(platform::TraitsOfRegularFile(scratch.Path().string()).Known);
    ASSERT_EQ(platform::CreateNewFile((scratch / "temporary").string(), traits), 0);
    if (traits.Known) {  // POSIX; Windows gives a new file the folder's permissions
        EXPECT_EQ(fs::status(scratch / "temporary").permissions(), mode);
    }
}

TEST(ReplacementFileTest, ARenameReplacesTheFileThereAndRemovalsRemove) {
    const TScratchDirectory scratch;
    WriteWholeFile(scratch / "model.obj", "earlier");
    WriteWholeFile(scratch / "temporary", "new");
    EXPECT_EQ(platform::RenameOver((scratch / "temporary").string(), (scratch / "model.obj").string()), 0);
    EXPECT_EQ(ReadWholeFile(scratch / "model.obj"), "new");
    EXPECT_FALSE(fs::exists(scratch / "temporary"));
    EXPECT_GT(platform::RenameOver((scratch / "temporary").string(), (scratch / "model.obj").string()), 0);
    EXPECT_EQ(ReadWholeFile(scratch / "model.obj"), "new");

    WriteWholeFile(scratch / "other", "x");
    platform::RemoveFile((scratch / "model.obj").string());
    platform::RemoveFileInSignalHandler((scratch / "other").string().c_str());
    EXPECT_FALSE(fs::exists(scratch / "model.obj"));
    EXPECT_FALSE(fs::exists(scratch / "other"));
}

}  // namespace
}  // namespace vantris
