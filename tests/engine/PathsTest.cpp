/*
 * Checks how the platform helpers split a path into file name, base name, folder, folder prefix
 * and the name for the mtllib line. The preferred separator selects one of two tables, and each
 * row goes through all five functions.
 */
#include <gtest/gtest.h>

#include <span>

#include "platform/Paths.h"

namespace vantris {
namespace {

// The two rules side by side, on this system: the file system's, and the mtllib line's.
TEST(PathsTest, TheFileSystemAndTheMtllibLineSplitNamesEachByItsOwnRule) {
    const bool windows = platform::PreferredSeparator == '\\';
    struct TCase {
        const char* Path;
        const char* FileName;
        const char* BaseName;
        const char* Folder;
        const char* FolderPrefix;
        const char* MtlName;
    };
    // A backslash is an ordinary byte of a file name here but still cuts the mtllib name:
    // "a/b\\park.obj" gives b\park.obj and park.obj.
    const TCase posix[] = {
        {"park.obj", "park.obj", "park.obj", ".", "", "park.obj"},
        {"out/park.obj", "park.obj", "park.obj", "out", "out/", "park.obj"},
        {"/park.obj", "park.obj", "park.obj", "/", "/", "park.obj"},
        {"a/b\\park.obj", "b\\park.obj", "b\\park.obj", "a", "a/", "park.obj"},
        {"C:park.obj", "C:park.obj", "C:park.obj", ".", "", "park.obj"},
        {"out/", "", "", "out", "out/", ""},
    };
    const TCase win[] = {
        {"park.obj", "park.obj", "park.obj", ".", "", "park.obj"},
        {"out\\park.obj", "park.obj", "park.obj", "out", "out\\", "park.obj"},
        {"out/park.obj", "park.obj", "park.obj", "out", "out/", "out/park.obj"},
        {"C:park.obj", "C:park.obj", "park.obj", ".", "", "park.obj"},
        {"C:\\levels\\park.obj", "park.obj", "park.obj", "C:\\levels", "C:\\levels\\", "park.obj"},
    };
    // The tables differ in length, so they are different array types; converting both to a span
    // gives the conditional one common type.
    for (const auto& c : windows ? std::span<const TCase>(win) : std::span<const TCase>(posix)) {
        EXPECT_EQ(platform::FileNameOf(c.Path), c.FileName) << c.Path;
        EXPECT_EQ(platform::BaseNameOf(c.Path), c.BaseName) << c.Path;
        EXPECT_EQ(platform::FolderOf(c.Path), c.Folder) << c.Path;
        EXPECT_EQ(platform::FolderPrefixOf(c.Path), c.FolderPrefix) << c.Path;
        EXPECT_EQ(platform::MtlLibraryNameBase(c.Path), c.MtlName) << c.Path;
    }
}

}  // namespace
}  // namespace vantris
