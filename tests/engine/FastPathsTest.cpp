// The shortcuts the engine takes for speed give the answers of the plain methods: membership by
// key corner against a full scan on shaped sectors, face numbers from the text cache against
// fresh formatting, and block-wise index reads against one read per value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "MeshMembers.h"
#include "handlers/MeshMembership.h"
#include "output/obj/NumberFormat.h"
#include "NumberText.h"
#include "output/obj/ObjWriter.h"
#include "stream/SourceReader.h"

namespace vantris {
namespace {

using testing::Triangle;

using testing::ReadWholeFile;
using testing::TScratchDirectory;
using testing::WriteWholeFile;

// Corners are 16-bit words of the file, so an index outside 0..65535 names no corner.
std::vector<std::uint32_t> FullScan(const std::vector<TSectorTriangle>& triangles,
                                    const std::vector<std::int32_t>& indices) {
    std::vector<std::int32_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    const auto holds = [&](std::int32_t corner) {
        return corner >= 0 && corner <= 0xFFFF && std::binary_search(sorted.begin(), sorted.end(), corner);
    };
    std::vector<std::uint32_t> members;
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (holds(triangles[i].A) && holds(triangles[i].B) && holds(triangles[i].C))
            members.push_back(static_cast<std::uint32_t>(i));
    return members;
}

class TMembershipCheck {
public:
    explicit TMembershipCheck(std::vector<TSectorTriangle> triangles) : Triangles(std::move(triangles)) {}

    void Expect(const std::vector<std::int32_t>& indices, const std::string& what) {
        Membership.BeginMesh();
        Membership.AddIndices(reinterpret_cast<const char*>(indices.data()), indices.size());
        EXPECT_EQ(testing::MembersOf(Membership, Triangles, Generation), FullScan(Triangles, indices))
            << what;
    }
    void Replace(std::vector<TSectorTriangle> triangles) {
        Triangles = std::move(triangles);
        ++Generation;
    }

private:
    std::vector<TSectorTriangle> Triangles;
    TMeshMembership Membership;
    std::uint64_t Generation = 1;
};

// A grid of 256 columns, two triangles per cell, row after row, as terrain sectors are laid out.
std::vector<TSectorTriangle> GridTriangles(int rows) {
    std::vector<TSectorTriangle> triangles;
    constexpr int Columns = 256;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < Columns; ++c) {
            const int v = r * Columns + c;
            triangles.push_back(Triangle(v, v + 1, v + Columns));
            triangles.push_back(Triangle(v + 1, v + Columns + 1, v + Columns));
        }
    return triangles;
}

std::vector<std::int32_t> CornersOf(const std::vector<TSectorTriangle>& triangles, std::size_t first,
                                    std::size_t count) {
    std::vector<std::int32_t> indices;
    for (std::size_t i = first; i < first + count && i < triangles.size(); ++i)
        indices.insert(indices.end(), {triangles[i].A, triangles[i].B, triangles[i].C});
    return indices;
}

// Bands of rows as meshes: thousands of members each, found by key and put back in list order.
TEST(FastMembershipTest, BandsOfAGridGiveTheirTrianglesInListOrder) {
    const auto grid = GridTriangles(256);  // 65,536 vertices, 130,050 triangles
    TMembershipCheck check(grid);
    const std::size_t band = grid.size() / 40;
    for (std::size_t first = 0; first < grid.size(); first += band)
        check.Expect(CornersOf(grid, first, band), "band at " + std::to_string(first));
    // Two bands far apart: few members spread over most of the list.
    auto split = CornersOf(grid, 0, 60);
    const auto late = CornersOf(grid, grid.size() - 60, 60);
    split.insert(split.end(), late.begin(), late.end());
    check.Expect(split, "two distant bands");
    // The members in reverse order of their corners' first appearance.
    auto reversed = CornersOf(grid, 5000, 2000);
    std::reverse(reversed.begin(), reversed.end());
    check.Expect(reversed, "reversed band");
}

// Two meshes whose triangles alternate in the list: each mesh's span holds the other's triangles
// too, and a scan of it must pass them over.
TEST(FastMembershipTest, InterleavedMeshesTakeOnlyTheirOwnTrianglesFromASharedSpan) {
    std::vector<TSectorTriangle> alternating;
    for (std::int32_t i = 0; i < 20000; ++i) {
        const std::int32_t base = (i % 2 == 0 ? 0 : 30000) + i;
        alternating.push_back(Triangle(base, base + 1, base + 2));
    }
    TMembershipCheck check(alternating);
    check.Expect(CornersOf(alternating, 0, alternating.size()), "both meshes");
    std::vector<std::int32_t> even, odd;
    for (std::size_t i = 0; i < alternating.size(); ++i) {
        auto& indices = i % 2 == 0 ? even : odd;
        indices.insert(indices.end(), {alternating[i].A, alternating[i].B, alternating[i].C});
    }
    check.Expect(even, "even triangles");
    check.Expect(odd, "odd triangles");
    // Corners of one mesh that complete no triangle of its own but one of the other.
    check.Expect({30001, 30002, 30003, 1, 2}, "a triangle of the odd mesh and stray corners");
}

// A fan: every triangle has corner 0. Meshes holding the hub find its triangles only with the
// other corners; the hub alone finds none.
TEST(FastMembershipTest, AFansHubFindsOnlyWholeTriangles) {
    std::mt19937 random(6);
    std::uniform_int_distribution<std::int32_t> rim(1, 65535);
    std::vector<TSectorTriangle> fan;
    for (int i = 0; i < 20000; ++i) fan.push_back(Triangle(0, rim(random), rim(random)));
    fan.push_back(Triangle(0, 0, 0));
    fan.push_back(Triangle(7, 0, 0));
    fan.push_back(Triangle(0, 5, 5));
    TMembershipCheck check(fan);
    check.Expect({0, 5, -1, 70000}, "hub and a corner, with values no corner takes");
    check.Expect({0}, "hub alone");
    check.Expect({0, 7}, "hub and one rim corner");
    check.Expect(CornersOf(fan, 100, 40), "forty fan triangles");
    check.Expect({fan[3].B, fan[3].C}, "rim corners without the hub");
    for (int mesh = 0; mesh < 50; ++mesh)
        check.Expect({0, rim(random), rim(random), rim(random)}, "hub and rim");
}

// Many copies of a few triangles: each copy is a member on its own.
TEST(FastMembershipTest, RepeatedTrianglesAreEachMembers) {
    std::vector<TSectorTriangle> repeated;
    for (int i = 0; i < 3000; ++i) repeated.push_back(i % 3 == 0 ? Triangle(1, 2, 3) : Triangle(3, 4, 5));
    TMembershipCheck check(repeated);
    check.Expect({1}, "one corner");
    check.Expect({1, 2, 3}, "first triangle");
    check.Expect({3, 4, 5}, "second triangle");
    check.Expect({1, 2, 3, 4, 5}, "both");
}

// Every triangle over 40 corners, some twice and some in other corner orders: each corner is
// shared by hundreds of triangles, so small meshes search for the pairs of their indices.
TEST(FastMembershipTest, CrowdedCornersFindTheirTrianglesByPairSearch) {
    std::vector<TSectorTriangle> crowded;
    for (std::int32_t a = 0; a < 40; ++a)
        for (std::int32_t b = a + 1; b < 40; ++b)
            for (std::int32_t c = b + 1; c < 40; ++c) {
                crowded.push_back(Triangle(a, b, c));
                if ((a + b + c) % 7 == 0) crowded.push_back(Triangle(b, a, c));
                if ((a * b + c) % 11 == 0) crowded.push_back(Triangle(a, b, c));
            }
    crowded.push_back(Triangle(3, 3, 3));
    crowded.push_back(Triangle(3, 3, 4));
    TMembershipCheck check(crowded);
    check.Expect({0}, "one corner");
    check.Expect({3}, "one corner with a degenerate triangle");
    check.Expect({0, 1}, "two corners");
    check.Expect({3, 4}, "two corners with a degenerate triangle");
    check.Expect({0, 1, 2}, "a triangle");
    check.Expect({2, 1, 0, 9, 700, -4}, "a triangle and more");
    check.Expect({0, 3, 11}, "a triangle twice and once in another order");
    check.Expect({11, 3, 0, 3, 1}, "the same and more");
    std::mt19937 random(9);
    std::uniform_int_distribution<std::int32_t> corner(0, 45);
    for (int mesh = 0; mesh < 30; ++mesh) {
        std::vector<std::int32_t> indices(static_cast<std::size_t>(1 + mesh % 5));
        for (auto& index : indices) index = corner(random);
        check.Expect(indices, "mesh " + std::to_string(mesh));
    }
}

// A new triangle list is looked up afresh, never through the previous list's lookup.
TEST(FastMembershipTest, ANewSectorRebuildsTheLookup) {
    TMembershipCheck check(GridTriangles(64));
    const auto small = CornersOf(GridTriangles(64), 1000, 10);
    check.Expect(small, "first sector");
    std::vector<TSectorTriangle> shifted = GridTriangles(64);
    for (auto& t : shifted) t = {t.C, t.A, t.B};
    std::rotate(shifted.begin(), shifted.begin() + 777, shifted.end());
    check.Replace(shifted);
    check.Expect(small, "second sector");
}

// Writes `lines` face lines of the numbers `pick(line)` gives, after `prepare(writer)`, and
// expects each number as FormatInt32 writes it afresh.
template <typename TPrepare, typename TPick>
void ExpectFaceLinesOfFreshTexts(int lines, TPrepare&& prepare, TPick&& pick) {
    std::string expected;
    TScratchDirectory directory;
    {
        TObjWriter writer;
        writer.Open((directory / "a.obj").string(), (directory / "a.obj.mtl").string());
        prepare(writer);
        for (int line = 0; line < lines; ++line) {
            const std::int32_t v[3] = {pick(line), pick(line), pick(line)};
            writer.WriteFaceLine(v[0], v[1], v[2]);
            expected += "f";
            for (std::int32_t n : v) {
                const std::string text = testing::Int32Text(n);
                expected.append(" ").append(text).append("/").append(text);
            }
            expected += "\r\n";
        }
        writer.Close();
    }
    EXPECT_EQ(ReadWholeFile(directory / "a.obj"), expected);
}

// Face numbers that share a cache slot (equal low 16 bits), negative ones and the extremes are
// written exactly as formatted afresh, however they alternate.
TEST(FaceNumberTextTest, SlotsSharedByDifferentNumbersNeverMixTheirTexts) {
    const std::int32_t numbers[] = {5,
                                    65541,
                                    131077,
                                    -65531,
                                    1,
                                    65537,
                                    0,
                                    65536,
                                    -1,
                                    65535,
                                    std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max(),
                                    2147418117,
                                    99999999,
                                    100000000,
                                    9,
                                    10,
                                    65545,
                                    4000000,
                                    4065536};
    std::mt19937 random(12);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(numbers) - 1);
    ExpectFaceLinesOfFreshTexts(
        3000, [](TObjWriter&) {}, [&](int) { return numbers[pick(random)]; });
}

// Numbers prepared for a sector by decimal increment, across every change of digit count and up
// to the largest number, read the same as numbers formatted afresh; numbers outside the prepared
// range, and ranges that cannot be prepared, are still written exactly.
TEST(FaceNumberTextTest, PreparedNumbersReadAsFreshlyFormattedOnes) {
    struct TRange {
        std::int32_t First;
        std::int32_t Count;
    };
    const TRange ranges[] = {{1, 65535},       {9, 3},           {95, 10}, {99990, 20}, {999999990, 20},
                             {2147483600, 47}, {2147483600, 48}, {0, 100}, {-50, 100},  {12345, 70000}};
    std::mt19937 random(21);
    for (const TRange& range : ranges) {
        SCOPED_TRACE(std::to_string(range.First) + " + " + std::to_string(range.Count));
        // Inside the range, at its ends and just beyond them.
        std::uniform_int_distribution<std::int64_t> pick(std::int64_t{range.First} - 2,
                                                         std::int64_t{range.First} + range.Count + 1);
        ExpectFaceLinesOfFreshTexts(
            2000, [&](TObjWriter& writer) { writer.PrepareFaceNumbers(range.First, range.Count); },
            [&](int line) {
                const std::int64_t n =
                    line < 3 ? std::int64_t{range.First} + (line == 0 ? 0 : range.Count - 1) : pick(random);
                return static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
            });
    }
}

// One writer through sectors of changing size: the table grows for a larger sector and keeps
// serving smaller ones, and every number reads as formatted afresh.
TEST(FaceNumberTextTest, NumbersStayExactAsTheTableGrowsFromSectorToSector) {
    const std::int32_t sectorSizes[] = {3, 900, 5000, 2, 65536, 40};
    std::mt19937 random(15);
    TScratchDirectory directory;
    std::string expected;
    {
        TObjWriter writer;
        writer.Open((directory / "a.obj").string(), (directory / "a.obj.mtl").string());
        std::int32_t base = 1;
        for (const std::int32_t size : sectorSizes) {
            writer.PrepareFaceNumbers(base, size);
            std::uniform_int_distribution<std::int32_t> pick(base, base + size - 1);
            for (int line = 0; line < 500; ++line) {
                const std::int32_t n = line == 0 ? base + size - 1 : pick(random);
                writer.WriteFaceLine(n, n, n);
                const std::string text = testing::Int32Text(n);
                expected += "f";
                for (int corner = 0; corner < 3; ++corner)
                    expected.append(" ").append(text).append("/").append(text);
                expected += "\r\n";
            }
            base += size;
        }
        writer.Close();
    }
    EXPECT_EQ(ReadWholeFile(directory / "a.obj"), expected);
}

// Records read in place agree with records read value by value, also where a record straddles
// the end of a block; a signalling NaN and the end of the file fail as single reads do, after
// the records before them.
TEST(BlockReadTest, RecordsReadInPlaceMatchReadsByValue) {
    TScratchDirectory directory;
    const std::size_t records = TSourceReader::BlockSize / 12 * 2 + 7;
    std::string bytes(5, 'x');  // an odd offset, so records straddle block ends
    for (std::size_t i = 0; i < records * 3; ++i) {
        const float value = static_cast<float>(i) * 0.75f - 1000.0f;
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    WriteWholeFile(directory / "r.bin", bytes);

    TSourceReader reader;
    reader.OpenSource((directory / "r.bin").string());
    reader.MoveTo(5);
    std::vector<float> read;
    std::size_t byValue = 0;
    reader.ReadRecords<12>(
        records,
        [&](const char* record) {
            for (int k = 0; k < 3; ++k) read.push_back(TSourceReader::SingleAt(record + 4 * k));
        },
        [&] {
            ++byValue;
            for (int k = 0; k < 3; ++k) read.push_back(reader.ReadSingle());
        });
    ASSERT_EQ(read.size(), records * 3);
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], static_cast<float>(i) * 0.75f - 1000.0f) << i;
    EXPECT_GE(byValue, 1u);
    EXPECT_EQ(reader.Position(), bytes.size());

    // A signalling NaN in the middle of a record ends the reading there.
    const std::uint32_t signalling = 0x7F800001;
    std::string damaged = bytes;
    const std::size_t badRecord = 1000;
    std::memcpy(&damaged[5 + badRecord * 12 + 4], &signalling, 4);
    WriteWholeFile(directory / "d.bin", damaged);
    TSourceReader damagedReader;
    damagedReader.OpenSource((directory / "d.bin").string());
    damagedReader.MoveTo(5);
    std::size_t handled = 0;
    const auto take = [&](const char* record) {
        TSourceReader::SingleAt(record);
        TSourceReader::SingleAt(record + 4);
        TSourceReader::SingleAt(record + 8);
        ++handled;
    };
    try {
        damagedReader.ReadRecords<12>(records, take, [&] {
            damagedReader.ReadSingle();
            damagedReader.ReadSingle();
            damagedReader.ReadSingle();
            ++handled;
        });
        FAIL() << "a signalling NaN must fail";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "Invalid floating point operation");
    }
    EXPECT_EQ(handled, badRecord);

    // A record cut by the end of the file.
    reader.MoveTo(bytes.size() - 30);
    handled = 0;
    try {
        reader.ReadRecords<12>(
            3, [&](const char*) { ++handled; },
            [&] {
                reader.ReadSingle();
                reader.ReadSingle();
                reader.ReadSingle();
                ++handled;
            });
        FAIL() << "a record cut short must fail";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
    EXPECT_EQ(handled, 2u);
}

// Index lists read block-wise: values that straddle the end of a block, lists longer than a block,
// and a list cut short by the end of the file, which fails as single reads do.
TEST(BlockReadTest, ReadsEveryValueInOrderAcrossBlocks) {
    TScratchDirectory directory;
    const std::size_t values = TSourceReader::BlockSize / 4 * 3 + 5;
    std::string bytes(3, 'x');  // an odd offset, so values straddle every block end
    for (std::size_t i = 0; i < values; ++i) {
        const auto value = static_cast<std::int32_t>(i * 2654435761u);
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    WriteWholeFile(directory / "v.bin", bytes);

    TSourceReader reader;
    reader.OpenSource((directory / "v.bin").string());
    reader.MoveTo(3);
    std::vector<std::int32_t> read;
    const auto keep = [&](const char* run, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) std::memcpy(&read.emplace_back(), run + 4 * i, 4);
    };
    reader.ReadInt32Runs(7, keep);
    reader.ReadInt32Runs(values - 7, keep);
    ASSERT_EQ(read.size(), values);
    for (std::size_t i = 0; i < values; ++i)
        ASSERT_EQ(read[i], static_cast<std::int32_t>(i * 2654435761u)) << i;
    EXPECT_EQ(reader.Position(), bytes.size());

    reader.MoveTo(bytes.size() - 10);
    std::size_t taken = 0;
    try {
        reader.ReadInt32Runs(3, [&](const char*, std::size_t length) { taken += length; });
        FAIL() << "a list cut short must fail";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
    EXPECT_EQ(taken, 2u);
}

}  // namespace
}  // namespace vantris
