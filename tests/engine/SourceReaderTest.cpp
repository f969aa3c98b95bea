/*
 * Checks reading single values, strings and positions from a file, and the messages of the errors
 * that end a run. Over() writes the given bytes to a scratch file and opens the fixture's reader
 * on it; the test then reads in sequence, each read starting where the last one stopped. Moving
 * and reading fail at different times: a move is judged by its target alone, and only the next
 * read finds out whether bytes are there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ConversionFixture.h"
#include "stream/SourceReader.h"

namespace vantris {
namespace {

using testing::TScratchDirectory;
using testing::WriteWholeFile;

class SourceReaderTest : public ::testing::Test {
protected:
    // Returns the fixture's own reader, so a second call replaces the file and the position for
    // every reference handed out before.
    TSourceReader& Over(const std::string& bytes) {
        WriteWholeFile(Directory / "source.bin", bytes);
        Reader.OpenSource((Directory / "source.bin").string());
        return Reader;
    }
    // Declared before Reader and therefore destroyed after it, so the directory outlives the
    // reader that has a file in it open.
    TScratchDirectory Directory;
    TSourceReader Reader;
};

TEST_F(SourceReaderTest, PrimitiveValuesAreLittleEndianAndUnsignedWhereTheyShouldBe) {
    // The length is given because the literal contains zero bytes, at which a plain string would
    // be cut off.
    auto& reader =
        Over(std::string("\xFF\xFF"
                         "\xFF\xFF\xFF\xFF"
                         "\x0E\x05\x00\x00"
                         "\x80",
                         11));
    EXPECT_EQ(reader.ReadWord(), 65535);
    EXPECT_EQ(reader.ReadInt32(), -1);
    // The bytes 0E 05 00 00 are 0x050E, which is 5 * 256 + 14 = 1294; read high byte first they
    // would give a far larger number.
    EXPECT_EQ(reader.ReadInt32(), 1294);
    EXPECT_EQ(reader.ReadByte(), 0x80);
    EXPECT_EQ(reader.Position(), 11u);
}

TEST_F(SourceReaderTest, FixedStringDropsEveryZeroByteAndConsumesTheCount) {
    auto& reader =
        Over(std::string("ab\0cd\0\0\0"
                         "\0x\0",
                         11));
    // Zero bytes are removed wherever they stand and do not end the string, so "cd" survives
    // behind the first one. All 8 bytes count as read.
    EXPECT_EQ(reader.ReadFixedString(8), "abcd");
    EXPECT_EQ(reader.Position(), 8u);
    EXPECT_EQ(reader.ReadFixedString(0), "");
    // A negative count acts like zero: nothing is read, nothing fails and the position stays.
    EXPECT_EQ(reader.ReadFixedString(-5), "");
    EXPECT_EQ(reader.Position(), 8u);
    EXPECT_EQ(reader.ReadFixedString(3), "x");
}

TEST_F(SourceReaderTest, FixedStringKeepsBytesAboveAscii) {
    auto& reader = Over("\xE9t\xE9 \xFF");
    // Five bytes go in and the same five come out; a conversion to another encoding would change
    // or lengthen them.
    EXPECT_EQ(reader.ReadFixedString(5), "\xE9t\xE9 \xFF");
}

TEST_F(SourceReaderTest, ReadPastTheEndFails) {
    auto& reader = Over("abc");
    try {
        // The three bytes present are not handed out as a partial value.
        reader.ReadInt32();
        FAIL() << "a 4-byte read over 3 bytes succeeded";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
        EXPECT_EQ(error.ErrorNumber(), 100);
    }
}

TEST_F(SourceReaderTest, FixedStringLongerThanTheFileFailsWithoutAllocatingItsCount) {
    auto& reader = Over("abcdef");
    // Only TRunError passes, so a failed attempt to reserve 2 GiB would not be accepted in its
    // place.
    EXPECT_THROW(reader.ReadFixedString(0x7FFFFFFF), TRunError);
}

TEST_F(SourceReaderTest, MovesBelowTwoGigabytesAreAcceptedEvenPastTheEnd) {
    auto& reader = Over("0123456789");
    // The largest position allowed, 2^31 - 1, is far behind these 10 bytes and still no error.
    reader.MoveTo(0x7FFFFFFF);
    EXPECT_EQ(reader.Position(), 0x7FFFFFFFu);
    reader.MoveTo(4);
    EXPECT_EQ(reader.ReadByte(), '4');
    // Reading '4' left the position at 5, and 5 + 3 = 8.
    reader.SkipBytes(3);
    EXPECT_EQ(reader.ReadByte(), '8');
    reader.MoveTo(1000);
    EXPECT_THROW(reader.ReadByte(), TRunError);
}

TEST_F(SourceReaderTest, MoveToTwoGigabytesOrMoreFailsWithError131) {
    auto& reader = Over("0123456789");
    // The first target is the smallest one refused. The other two would shrink to 11 and 0 if cut
    // to 32 bits and then be accepted, so the check has to see all 64 bits.
    for (std::uint64_t target : {0x80000000ULL, 0xFFFFFFFFULL + 12, 1ULL << 40}) {
        try {
            reader.MoveTo(target);
            FAIL() << "moved to " << target;
        } catch (const TRunError& error) {
            EXPECT_STREQ(error.what(), "I/O error 131");
        }
    }
}

TEST_F(SourceReaderTest, SignallingNanCannotBeReadButQuietNanAndInfinityPass) {
    struct Case {
        std::uint32_t Bits;
        bool Fails;
    };
    const Case cases[] = {
        {0x7F800001u, true},   // smallest signalling NaN
        {0xFFBFFFFFu, true},   // negative signalling NaN, every other fraction bit set
        {0x7FBFFFFFu, true},   // largest signalling NaN
        {0x7F7FFFFFu, false},  // largest finite value
        {0x80000000u, false},  // negative zero
        {0x7FC00000u, false},  // quiet NaN
        {0xFFC00001u, false},  // negative quiet NaN with payload
        {0x7F800000u, false},  // +infinity
        {0xFF800000u, false},  // -infinity
        {0x00000001u, false},  // smallest denormal
    };
    for (const Case& c : cases) {
        // Copies the number as it lies in memory, which matches the file's byte order on a
        // little-endian machine.
        auto& reader = Over(std::string(reinterpret_cast<const char*>(&c.Bits), 4));
        if (c.Fails) {
            try {
                reader.ReadSingle();
                ADD_FAILURE() << std::hex << c.Bits << " was read";
            } catch (const TRunError& error) {
                EXPECT_STREQ(error.what(), "Invalid floating point operation");
            }
        } else {
            const float value = reader.ReadSingle();
            // Compared as bits because a NaN is unequal even to itself and -0.0 equals 0.0, so
            // comparing floats would prove nothing for these cases.
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            EXPECT_EQ(bits, c.Bits) << "the value must pass unchanged";
        }
        Reader.CloseSource();
    }
}

TEST_F(SourceReaderTest, ReadsAcrossBlockBoundaries) {
    // Two full blocks and a short one, so the last block is not a whole one either.
    std::string bytes(TSourceReader::BlockSize * 2 + 7, '\0');
    // Steps of 7 give 256 different bytes before the pattern repeats, so a read that is off by a
    // few bytes returns wrong values.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    auto& reader = Over(bytes);
    // Two bytes of the value lie in the first block and two in the second.
    reader.MoveTo(TSourceReader::BlockSize - 2);
    std::uint32_t expected;
    std::memcpy(&expected, bytes.data() + TSourceReader::BlockSize - 2, 4);
    EXPECT_EQ(reader.ReadUInt32(), expected);
    // Goes back to the first block after the second has been used, which must not return stale or
    // shifted bytes.
    reader.MoveTo(3);
    EXPECT_EQ(reader.ReadByte(), static_cast<std::uint8_t>(bytes[3]));
    const std::string name =
        reader.ReadFixedString(static_cast<std::int32_t>(TSourceReader::BlockSize + 100));
    std::string expectedName;
    // The name starts at 4, just behind the byte read above, and ends 104 bytes into the second
    // block. The pattern contains zero bytes, which the reader drops, so they are left out here
    // too.
    for (std::size_t i = 4; i < 4 + TSourceReader::BlockSize + 100; ++i)
        if (bytes[i] != '\0') expectedName.push_back(bytes[i]);
    EXPECT_EQ(name, expectedName);
}

TEST_F(SourceReaderTest, TotalLengthFollowsTheFileAsItChanges) {
    auto& reader = Over("0123456789");
    EXPECT_EQ(reader.TotalLength(), 10u);
    // The temporary stream is closed at the end of the statement, so the six bytes are in the file
    // before the next line asks for its length.
    std::ofstream((Directory / "source.bin"), std::ios::app) << "abcdef";
    EXPECT_EQ(reader.TotalLength(), 16u);
    reader.MoveTo(10);
    // Offset 10 was the end of the file when it was opened; the reader must not hold on to the old
    // length.
    EXPECT_EQ(reader.ReadByte(), 'a');
}

TEST_F(SourceReaderTest, OpeningFailuresNameTheirCause) {
    struct Case {
        std::string Path;
        std::string Message;
    };
    // A missing file in an existing directory, a missing directory, and a directory in place of a
    // file each have a message of their own.
    const Case cases[] = {
        {(Directory / "missing.bsp").string(), "File not found"},
        {(Directory / "no-such-dir" / "level.bsp").string(), "Invalid filename"},
        {Directory.Path().string(), "File access denied"},
    };
    for (const Case& c : cases) {
        TSourceReader reader;
        try {
            reader.OpenSource(c.Path);
            ADD_FAILURE() << c.Path << " opened";
        } catch (const TRunError& error) {
            EXPECT_EQ(error.what(), c.Message) << c.Path;
        }
    }
}

}  // namespace
}  // namespace vantris
