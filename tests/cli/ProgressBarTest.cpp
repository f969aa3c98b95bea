// The progress bar's text: past the reading it names the file and what its run is doing, so a bar
// standing at 100% while images are written or outputs saved does not look stuck.
#include <gtest/gtest.h>

#include "Console.h"

namespace vantris::cli {
namespace {

// Made by a call rather than braces inside the table's braces, of which GCC 12 takes the strings
// for uninitialized (-Wmaybe-uninitialized).
TProgressFrame Frame(std::uint64_t done, std::uint64_t total, double seconds, std::size_t filesDone,
                     std::size_t files, const std::string& activity) {
    return {done, total, seconds, filesDone, files, activity};
}

TEST(ProgressBarTest, TheBarNamesTheFileAndWhatItIsDoing) {
    const struct {
        TProgressFrame Frame;
        std::size_t Width;
        std::string Text;
    } cases[] = {
        // Before any run began: the bar alone.
        {Frame(0, 100, 0, 0, 1, ""), 80, "[........................]   0%     0.0 MB/s"},
        {Frame(50, 100, 1e-6, 0, 1, "park.bsp: reading"), 80,
         "[############............]  50%    50.0 MB/s  park.bsp: reading"},
        {Frame(100, 100, 1e-6, 0, 1, "park.bsp: writing images"), 80,
         "[########################] 100%   100.0 MB/s  park.bsp: writing images"},
        {Frame(100, 100, 1e-6, 1, 3, "b.bsp: saving"), 80,
         "[########################] 100%   100.0 MB/s  1/3 files  b.bsp: saving"},
        // Cut one column short of a narrow terminal, so the cursor never wraps.
        {Frame(100, 100, 1e-6, 0, 1, "a-very-long-level-name.bsp: writing images"), 60,
         "[########################] 100%   100.0 MB/s  a-very-long-l"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatProgressBar(c.Frame, c.Width), c.Text);
}

}  // namespace
}  // namespace vantris::cli
