// The lines after a converted file and after a batch, from hand-made summaries: the totals of
// worlds far larger than a test can write.
#include <gtest/gtest.h>

#include "Report.h"

namespace vantris::cli {
namespace {

TEST(ReportTest, ConvertedLineGivesEveryTotalWhole) {
    const struct {
        const char* Name;
        TRunSummary Summary;
        std::string Counts;
    } cases[] = {
        {"one of each", {1, 1, 1, 1}, "1 sector, 1 vertex, 1 face, 1 material"},
        {"an ordinary level", {6, 454, 596, 5}, "6 sectors, 454 vertices, 596 faces, 5 materials"},
        // Past 2^31 the OBJ text's vertex numbers wrap; the count of lines does not.
        {"vertices past 2^31",
         {40000, 2'500'000'000, 4'000'000'000, 64},
         "40000 sectors, 2500000000 vertices, 4000000000 faces, 64 materials"},
        {"every total past 2^32",
         {4'294'967'298, 4'294'967'297, 8'589'934'592, 4'294'967'299},
         "4294967298 sectors, 4294967297 vertices, 8589934592 faces, 4294967299 materials"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedLine("park.bsp", "park.obj", "park.obj.mtl", c.Summary, 0.42),
                  "park.bsp: wrote park.obj and park.obj.mtl (" + c.Counts + ", 0.42 s)")
            << c.Name;
}

TEST(ReportTest, BatchLineSumsTheConvertedFilesBeyond32Bits) {
    TRunSummary total;
    for (int file = 0; file < 3; ++file) total += TRunSummary{70, 5'000'000'000, 8'000'000'000, 8};
    EXPECT_EQ(ConvertedBatchLine(4, 3, 1, total, 12.5),
              "4 files: 3 converted, 1 failed (210 sectors, 15000000000 vertices, 24000000000 faces, "
              "24 materials, 12.50 s)");
}

}  // namespace
}  // namespace vantris::cli
