// Text reaches the file whole and in order however the blocks are handed over, with Close or
// without it, and a block that fails to be written is raised once, with the file's message.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "ConversionFixture.h"
#include "output/OutputFile.h"
#include "RunError.h"

namespace vantris {
namespace {

using testing::ReadWholeFile;
using testing::TScratchDirectory;

// Pieces of every awkward length (none, one byte, a block, past a block, ending at a block's edge),
// through both ways of writing, numbered so that a lost, repeated or reordered block shows.
std::string WriteMixedPieces(TOutputFile& file) {
    std::string expected;
    const std::size_t lengths[] = {
        0,    1, 7, 1000, TOutputFile::BlockSize - 1009, TOutputFile::BlockSize, TOutputFile::BlockSize + 3,
        65536};
    int serial = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t length : lengths) {
            std::string piece(length, '\0');
            for (std::size_t i = 0; i < length; ++i) piece[i] = static_cast<char>('a' + (serial + i) % 26);
            ++serial;
            if (length <= 4096 && serial % 2 == 0) {
                char* out = file.Reserve(length);
                std::memcpy(out, piece.data(), length);
                file.Commit(out + length);
            } else {
                file.Append(piece);
            }
            expected += piece;
        }
    }
    return expected;
}

TEST(OutputFileTest, TextCrossingManyBlocksArrivesWholeAndInOrder) {
    struct Case {
        const char* Name;
        bool Closed;  // without Close, the destructor of a run ended by an error writes the rest
    };
    for (const Case& c : {Case{"closed", true}, Case{"destroyed", false}}) {
        TScratchDirectory directory;
        std::string expected;
        {
            TOutputFile file;
            file.Create((directory / "out.txt").string(), {});
            expected = WriteMixedPieces(file);
            ASSERT_GT(expected.size(), 4 * TOutputFile::BlockSize);
            if (c.Closed) file.Close();
        }
        const std::string written = ReadWholeFile(directory / "out.txt");
        EXPECT_EQ(written.size(), expected.size()) << c.Name;
        EXPECT_TRUE(written == expected) << c.Name;
    }
}

TEST(OutputFileTest, AFailedWriteIsRaisedOnceWithItsMessageAndPath) {
#ifdef _WIN32
    GTEST_SKIP() << "no full device on Windows";
#else
    if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    struct Case {
        const char* Name;
        std::size_t Bytes;
        // A failing block is raised at a hand-over; the last one by Close.
        bool RaisedByClose;
    };
    for (const Case& c :
         {Case{"one block", 100, true}, Case{"many blocks", 5 * TOutputFile::BlockSize + 1, false}}) {
        TScratchDirectory directory;
        const std::string path = (directory / "out.obj").string();
        std::filesystem::create_symlink("/dev/full", path);
        int raised = 0;
        bool raisedByClose = false;
        {
            TOutputFile file;
            file.Create(path, {});
            const std::string piece(1000, 'x');
            for (std::size_t written = 0; written < c.Bytes; written += piece.size()) {
                try {
                    file.Append(piece);
                } catch (const TRunError& error) {
                    ++raised;
                    EXPECT_STREQ(error.what(), "I/O error 28") << c.Name;
                    EXPECT_EQ(error.Path(), path) << c.Name;
                    break;
                }
            }
            if (raised == 0) {
                try {
                    file.Close();
                } catch (const TRunError& error) {
                    ++raised;
                    raisedByClose = true;
                    EXPECT_STREQ(error.what(), "I/O error 28") << c.Name;
                    EXPECT_EQ(error.Path(), path) << c.Name;
                }
            }
        }
        EXPECT_EQ(raised, 1) << c.Name;
        EXPECT_EQ(raisedByClose, c.RaisedByClose) << c.Name;
    }
#endif
}

}  // namespace
}  // namespace vantris
