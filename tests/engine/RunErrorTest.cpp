// A run's failure is told by its kind, and its message follows from the kind: the system's numbers
// each have the kind whose message they give, and the run's own numbers (100, 131) never stand
// for a system's failure that happens to share them.
#include <gtest/gtest.h>

#include <cerrno>

#include "ConversionFixture.h"
#include "platform/FileSystem.h"
#include "reading/StructuredWalk.h"
#include "stream/ChunkTypes.h"
#include "stream/SourceReader.h"

namespace vantris {
namespace {

using testing::TScratchDirectory;
using testing::WriteWholeFile;

// One row: the number handed to SystemRunError, and the kind and text it must give back. The
// message is a std::string because some rows build theirs from an errno macro, whose value differs
// between systems.
struct TSystemCase {
    int Number;
    TRunErrorKind Kind;
    std::string Message;
};

TEST(RunErrorTest, EverySystemNumberHasTheKindOfItsMessage) {
#ifdef _WIN32
    // Four numbers have a kind and a fixed text here. The rest fall back to SystemError, whose
    // text carries the number itself, as 32 gives "I/O error 32".
    const TSystemCase cases[] = {
        {2, TRunErrorKind::FileNotFound, "File not found"},
        {3, TRunErrorKind::InvalidFilename, "Invalid filename"},
        {4, TRunErrorKind::TooManyOpenFiles, "Too many open files"},
        {5, TRunErrorKind::AccessDenied, "File access denied"},
        {32, TRunErrorKind::SystemError, "I/O error 32"},
        {112, TRunErrorKind::SystemError, "I/O error 112"},
        {ErrorReadBeyondEnd, TRunErrorKind::SystemError, "I/O error 100"},
        {ErrorSeekTooFar, TRunErrorKind::SystemError, "I/O error 131"},
    };
#else
    // Several numbers share one kind: EMFILE and ENFILE both give TooManyOpenFiles, and four
    // different refusals give AccessDenied. The mapping therefore cannot be turned round, and the
    // number has to be kept beside the kind.
    const TSystemCase cases[] = {
        {ENOENT, TRunErrorKind::FileNotFound, "File not found"},
        {ENOTDIR, TRunErrorKind::InvalidFilename, "Invalid filename"},
        {EMFILE, TRunErrorKind::TooManyOpenFiles, "Too many open files"},
        {ENFILE, TRunErrorKind::TooManyOpenFiles, "Too many open files"},
        {EACCES, TRunErrorKind::AccessDenied, "File access denied"},
        {EPERM, TRunErrorKind::AccessDenied, "File access denied"},
        {EROFS, TRunErrorKind::AccessDenied, "File access denied"},
        {EISDIR, TRunErrorKind::AccessDenied, "File access denied"},
        {ENOSPC, TRunErrorKind::SystemError, "I/O error " + std::to_string(ENOSPC)},
        {EINTR, TRunErrorKind::SystemError, "I/O error " + std::to_string(EINTR)},
        // The run's own numbers, given by the system for failures of its own.
        {ErrorReadBeyondEnd, TRunErrorKind::SystemError, "I/O error 100"},
        {ErrorSeekTooFar, TRunErrorKind::SystemError, "I/O error 131"},
    };
#endif
    for (const TSystemCase& c : cases) {
        const TRunError error = SystemRunError(c.Number, "out.obj");
        EXPECT_EQ(error.Kind(), c.Kind) << c.Number;
        EXPECT_EQ(error.what(), c.Message) << c.Number;
        // The number is kept even where the message doesn't show it, as with "File not found".
        EXPECT_EQ(error.ErrorNumber(), c.Number);
        EXPECT_EQ(error.Path(), "out.obj");
    }
}

// Each row raises one failure and checks what is caught. The rows with number 0 are failures that
// no number belongs to.
TEST(RunErrorTest, TheRunsOwnFailuresCarryTheirKindMessageAndNumber) {
    const struct {
        // A plain function pointer. Functions without arguments go in as they are; the two that
        // take one are wrapped in lambdas, which convert to the pointer only as long as they
        // capture nothing.
        void (*Raise)();
        TRunErrorKind Kind;
        const char* Message;
        int Number;
    } cases[] = {
        {RaiseReadBeyondEnd, TRunErrorKind::ReadBeyondEnd, "Read beyond end of file", 100},
        {RaiseSeekTooFar, TRunErrorKind::SeekTooFar, "I/O error 131", 131},
        {RaiseRangeCheck, TRunErrorKind::RangeCheck, "Range check error", 0},
        {RaiseInvalidFloat, TRunErrorKind::InvalidFloat, "Invalid floating point operation", 0},
        {[] { RaiseAccessDenied("out.obj"); }, TRunErrorKind::AccessDenied, "File access denied", -1},
        {[] { RaiseUnsupported("unsupported: a depth of 3"); }, TRunErrorKind::Unsupported,
         "unsupported: a depth of 3", 0},
    };
    for (const auto& c : cases) {
        try {
            c.Raise();
            // Reached only when Raise returns. Without it a function that raised nothing would
            // pass, since every other check stands in the handler.
            ADD_FAILURE() << c.Message << " was not raised";
        } catch (const TRunError& error) {
            EXPECT_EQ(error.Kind(), c.Kind) << c.Message;
            EXPECT_STREQ(error.what(), c.Message);
            // A number of -1 in the table leaves the error number unchecked for that row.
            if (c.Number >= 0) {
                EXPECT_EQ(error.ErrorNumber(), c.Number) << c.Message;
            }
        }
    }
}

TEST(RunErrorTest, TheSameFailureToldOfAnotherFileKeepsItsKindAndNumber) {
    TRunError error(TRunErrorKind::SystemError, 5);
    // The chunk is set so that the last check has something to lose: At must drop it, while kind,
    // message and number go over to the new path.
    error.SetChunk(ChunkStruct, 12);
    const TRunError moved = error.At("park.txd");
    EXPECT_EQ(moved.Kind(), TRunErrorKind::SystemError);
    EXPECT_STREQ(moved.what(), "I/O error 5");
    EXPECT_EQ(moved.ErrorNumber(), 5);
    EXPECT_EQ(moved.Path(), "park.txd");
    EXPECT_FALSE(moved.HasChunk());
}

// A World holding one 4-byte Struct, whose reading fails with `failure`.
class TFailingVisitor : public TWorldVisitor<TSourceReader> {
public:
    explicit TFailingVisitor(TRunError failure) : Failure(std::move(failure)) {}
    // Throws a copy of the stored failure as soon as the walk hands over the Struct's data, so the
    // failure comes from inside a chunk that the walk knows.
    void Data(TSourceReader&, const TWalkedChunk&) override { throw Failure; }
    TRunError Failure;
};

// Tells whether the walk added a chunk to a failure that had none when it was thrown. The failure
// passes through WalkWorld on its way here, so what is caught shows what the walk did to it.
bool ChunkNamedFor(const TRunError& failure) {
    TScratchDirectory directory;
    // Each header is three words: type, size, version stamp. The World's size of 16 is the
    // Struct's 12-byte header and its 4 bytes of data.
    const std::uint32_t words[] = {ChunkWorld, 16, 0x1803FFFF, ChunkStruct, 4, 0x1803FFFF, 0};
    std::string bytes;
    // Written low byte first on any machine: 0x1803FFFF becomes FF FF 03 18.
    for (const std::uint32_t word : words)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
    WriteWholeFile(directory / "world.bsp", bytes);
    TSourceReader reader;
    reader.OpenSource((directory / "world.bsp").string());
    TFailingVisitor visitor(failure);
    try {
        WalkWorld(reader, reader.TotalLength(), visitor);
    } catch (const TRunError& error) {
        // Whether or not a chunk is added, the kind must come through the walk unchanged.
        EXPECT_EQ(error.Kind(), failure.Kind());
        return error.HasChunk();
    }
    ADD_FAILURE() << "the walk went through";
    return false;
}

// Both failures carry the number 100 and differ only in kind, so a walk that decided by the number
// would fail one of the two checks.
TEST(RunErrorTest, OnlyAReadBeyondTheEndIsToldWithTheChunkBeingRead) {
    EXPECT_TRUE(ChunkNamedFor(TRunError(TRunErrorKind::ReadBeyondEnd, ErrorReadBeyondEnd)));
    // A system's own failure that shares the number 100 (ENETDOWN on Linux) is no short read.
    EXPECT_FALSE(ChunkNamedFor(TRunError(TRunErrorKind::SystemError, ErrorReadBeyondEnd)));
}

}  // namespace
}  // namespace vantris
