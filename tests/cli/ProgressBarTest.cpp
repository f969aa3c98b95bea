// The progress bar's text: past the reading it names the file and what its run is doing, so a bar
// standing at 100% while images are written or outputs saved does not look stuck.
#include <gtest/gtest.h>

#include "Console.h"

namespace vantris::cli {
namespace {

TEST(ProgressBarTest, TheBarNamesTheFileAndWhatItIsDoing) {
    const struct {
        TProgressFrame Frame;
        std::size_t Width;
        std::string Text;
    } cases[] = {
        // Before any run began: the bar alone.
        {{0, 100, 0, 0, 1, ""}, 80, "[........................]   0%     0.0 MB/s"},
        {{50, 100, 1e-6, 0, 1, "park.bsp: reading"},
         80,
         "[############............]  50%    50.0 MB/s  park.bsp: reading"},
        {{100, 100, 1e-6, 0, 1, "park.bsp: writing images"},
         80,
         "[########################] 100%   100.0 MB/s  park.bsp: writing images"},
        {{100, 100, 1e-6, 1, 3, "b.bsp: saving"},
         80,
         "[########################] 100%   100.0 MB/s  1/3 files  b.bsp: saving"},
        // Cut one column short of a narrow terminal, so the cursor never wraps.
        {{100, 100, 1e-6, 0, 1, "a-very-long-level-name.bsp: writing images"},
         60,
         "[########################] 100%   100.0 MB/s  a-very-long-l"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatProgressBar(c.Frame, c.Width), c.Text);
}

}  // namespace
}  // namespace vantris::cli
