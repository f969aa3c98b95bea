// What the command line adds to a run's message follows from the error's kind, not from its text
// or number: the reader's refused seek says so, a system's failure gets the system's words, and a
// failure in the source names the chunk where the walk was.
#include <gtest/gtest.h>

#include "Messages.h"
#include "platform/FileSystem.h"

namespace vantris::cli {
namespace {

std::string SystemWords(int number) {
    const std::string words = platform::DescribeSystemError(number);
    return words.empty() ? std::string() : " (" + words + ")";
}

TEST(RunErrorTextTest, TheKindDecidesWhatFollowsTheMessage) {
    TRunError inChunk(TRunErrorKind::ReadBeyondEnd, ErrorReadBeyondEnd);
    inChunk.SetChunk(0x1, 1036);
    TRunError seekInChunk(TRunErrorKind::SeekTooFar, ErrorSeekTooFar);
    seekInChunk.SetChunk(0x11D, 0);
    const struct {
        const char* Name;
        TRunError Error;
        bool InSource;
        std::string Text;
    } cases[] = {
        {"refused seek", TRunError(TRunErrorKind::SeekTooFar, ErrorSeekTooFar), true,
         "I/O error 131 (a position of 2 GiB or more)"},
        {"refused seek in a chunk", seekInChunk, true,
         "I/O error 131 (a position of 2 GiB or more) (chunk of type 0x11D at byte 0)"},
        // The system's own failure numbered 131 (ENOTRECOVERABLE on Linux) is no refused seek.
        {"system error 131", TRunError(TRunErrorKind::SystemError, ErrorSeekTooFar), false,
         "I/O error 131" + SystemWords(ErrorSeekTooFar)},
        {"system error 28", TRunError(TRunErrorKind::SystemError, 28), false,
         "I/O error 28" + SystemWords(28)},
        {"short read in a chunk", inChunk, true, "Read beyond end of file (chunk of type 0x1 at byte 1036)"},
        {"short read told of an output", inChunk, false, "Read beyond end of file"},
        {"named system failure", TRunError(TRunErrorKind::AccessDenied, 13), false, "File access denied"},
        {"missing file", TRunError(TRunErrorKind::FileNotFound, 2), true, "File not found"},
        {"damage", TRunError(TRunErrorKind::Damaged, "damaged: the Bin Mesh at byte 8"), true,
         "damaged: the Bin Mesh at byte 8"},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribeRunError(c.Error, c.InSource), c.Text) << c.Name;
}

}  // namespace
}  // namespace vantris::cli
