/*
 * Checks the exact bytes that TObjWriter leaves in its .obj and .mtl files. A test passes Write a
 * function that makes calls on an already opened writer, and gets back the full contents of both
 * files to compare with literal text. Forms that fit a single call run as a table through
 * LineFormTest, while material entries, normals, the header and very long text have tests of their
 * own. Each Write call makes its own directory and writer, so no test relies on what another has
 * written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ConversionFixture.h"
#include "output/obj/ObjWriter.h"

namespace vantris {
namespace {

using testing::CrLfLines;
using testing::ReadWholeFile;
using testing::TScratchDirectory;

struct TWritten {
    std::string Obj;
    std::string Mtl;
};

// The body must neither open nor close the writer, as both happen here around it.
TWritten Write(const std::function<void(TObjWriter&)>& body) {
    TScratchDirectory directory;
    {
        TObjWriter writer;
        writer.Open((directory / "a.obj").string(), (directory / "a.obj.mtl").string());
        body(writer);
        // Closing comes before the reading below, because text still held in a buffer would
        // otherwise be absent from the strings compared.
        writer.Close();
    }
    // Both files are read into strings while the scratch directory is still in scope, so the
    // result does not depend on the files afterwards.
    return {ReadWholeFile(directory / "a.obj"), ReadWholeFile(directory / "a.obj.mtl")};
}

// These stand at namespace scope so that the table's lambdas, which capture nothing, can still use
// them.
const float NegativeZero = -0.0f;
const float Infinity = std::numeric_limits<float>::infinity();
const float QuietNan = std::numeric_limits<float>::quiet_NaN();

struct LineCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* Name;
    std::function<void(TObjWriter&)> Call;
    std::string Expected;
};

class LineFormTest : public ::testing::TestWithParam<LineCase> {};

// Only the .obj text is compared; a call that writes to the .mtl file needs a test of its own.
TEST_P(LineFormTest, WritesExactBytes) { EXPECT_EQ(Write(GetParam().Call).Obj, GetParam().Expected); }

// The number cases pin down rounding and signs. -0.015625 lies exactly halfway between two
// five-decimal values and must give -0.01563, where rounding to even would give -0.01562. The
// second texture coordinate has its sign flipped, so 0 becomes -0.00000 and -0 becomes 0.00000;
// computing 0 - v instead would turn 0 into 0.00000 and fail. Infinities carry an explicit sign,
// also after the flip, while Nan has none.
INSTANTIATE_TEST_SUITE_P(
    EveryObjLineForm, LineFormTest,
    ::testing::Values(
        LineCase{"ObjectCommentBlock", [](TObjWriter& w) { w.WriteObjectCommentBlock(3, 120, 98); },
                 CrLfLines({"# Object number 3", "# 120 faces", "# 98 vertices", ""})},
        LineCase{"NegativeCounts", [](TObjWriter& w) { w.WriteObjectCommentBlock(-1, -5, INT32_MIN); },
                 CrLfLines({"# Object number -1", "# -5 faces", "# -2147483648 vertices", ""})},
        LineCase{"VertexRoundsTiesAwayFromZero",
                 [](TObjWriter& w) { w.WriteVertexLine(12.5f, -0.015625f, 1000.0f); },
                 "v 12.50000 -0.01563 1000.00000\r\n"},
        LineCase{"TexCoordNegatesSecondAndKeepsTrailingBlank",
                 [](TObjWriter& w) { w.WriteTexCoordLine(0.25f, 0.0f); }, "vt 0.25000 -0.00000 \r\n"},
        LineCase{"TexCoordNegativeBecomesPositive", [](TObjWriter& w) { w.WriteTexCoordLine(1.5f, -0.75f); },
                 "vt 1.50000 0.75000 \r\n"},
        LineCase{"TexCoordNegativeZero", [](TObjWriter& w) { w.WriteTexCoordLine(0.5f, NegativeZero); },
                 "vt 0.50000 0.00000 \r\n"},
        LineCase{"TexCoordNanAndInfinity", [](TObjWriter& w) { w.WriteTexCoordLine(QuietNan, Infinity); },
                 "vt Nan -Inf \r\n"},
        LineCase{"TexCoordNegativeInfinity", [](TObjWriter& w) { w.WriteTexCoordLine(0.5f, -Infinity); },
                 "vt 0.50000 +Inf \r\n"},
        LineCase{"Smoothing", [](TObjWriter& w) { w.WriteSmoothingLine(3); }, "s 3\r\n"},
        LineCase{"Group", [](TObjWriter& w) { w.WriteGroupLine(4); }, "g Object_4\r\n"},
        LineCase{"GroupWithMesh", [](TObjWriter& w) { w.WriteGroupLine(4, 2); }, "g Object_4_2\r\n"},
        LineCase{"MaterialUse", [](TObjWriter& w) { w.WriteMaterialUseLine(7); }, "usemtl texture7\r\n"},
        LineCase{"MaterialUseNegative", [](TObjWriter& w) { w.WriteMaterialUseLine(-1); },
                 "usemtl texture-1\r\n"},
        LineCase{"Face", [](TObjWriter& w) { w.WriteFaceLine(101, 102, 105); },
                 "f 101/101 102/102 105/105\r\n"},
        LineCase{"FaceExtremes", [](TObjWriter& w) { w.WriteFaceLine(INT32_MIN, 0, INT32_MAX); },
                 "f -2147483648/-2147483648 0/0 2147483647/2147483647\r\n"},
        LineCase{"Blank", [](TObjWriter& w) { w.WriteBlankLine(); }, "\r\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(ObjWriterTest, SmallestFaceLineIsFifteenBytesWithItsCrLf) {
    const std::string obj = Write([](TObjWriter& w) { w.WriteFaceLine(1, 2, 3); }).Obj;
    // The line end is spelt out as bytes, so this check does not lean on CrLfLines. The text is 13
    // characters, and the two end bytes make 15.
    EXPECT_EQ(obj, std::string("f 1/1 2/2 3/3") + '\x0D' + '\x0A');
    EXPECT_EQ(obj.size(), 15u);
}

// Name and extension are joined exactly as given: no dot is added, so "grass" and "png" give
// "grasspng", and an empty name leaves just ".png". Bytes above 0x7F pass through unchanged.
TEST(ObjWriterTest, MtlEntryHasTenLinesAndNameThenExtension) {
    const TWritten written = Write([](TObjWriter& w) {
        w.WriteMtlEntry(0, "wall01", ".png");
        w.WriteMtlEntry(12, "", ".png");
        w.WriteMtlEntry(3, "grass", "png");
        w.WriteMtlEntry(4, "t\xE9te \x80", "");
    });
    EXPECT_EQ(written.Obj, "");
    // The ten lines include two blank ones, before and after map_Kd.
    const auto entry = [](const std::string& number, const std::string& map) {
        return CrLfLines({"newmtl texture" + number, "Ka 0.2 0.2 0.2", "Kd 0.8 0.8 0.8", "Ks 0 0 0", "Ns 10",
                          "d 1.0", "illum 4", "", "map_Kd " + map, ""});
    };
    EXPECT_EQ(written.Mtl, entry("0", "wall01.png") + entry("12", ".png") + entry("3", "grasspng") +
                               entry("4", "t\xE9te \x80"));
}

// The command line's own entry: not metallic (Ka 0), no highlight, the colour and alpha given, and
// a texture name's control characters as "_", so that no name can start lines of its own.
TEST(ObjWriterTest, LevelMtlEntryTellsColourAndAlphaAndKeepsANameOnItsLine) {
    const TWritten written = Write([](TObjWriter& w) {
        w.WriteLevelMtlEntry(0, {{0.5f, 0.25f, 1}, 1}, "wall01", ".png", true);
        // With no texture the map_Kd line is left out altogether, but the blank line closing the
        // entry stays.
        w.WriteLevelMtlEntry(7, {{1, 1, 1}, 0.37647f}, {}, {}, false);
        // Each control byte becomes one underscore, so "\r\n" gives two and "\n" one; \x01 and
        // \x7F are replaced as well, while the blank inside the name is kept.
        w.WriteLevelMtlEntry(2, {{0, 0, 0}, 0}, "a\r\nmap_Kd evil\nb\x01\x7F", ".tga", true);
    });
    EXPECT_EQ(written.Obj, "");
    EXPECT_EQ(written.Mtl, CrLfLines({"newmtl texture0",
                                      "Ka 0 0 0",
                                      "Kd 0.50000 0.25000 1.00000",
                                      "Ks 0 0 0",
                                      "d 1.00000",
                                      "illum 1",
                                      "map_Kd wall01.png",
                                      "",
                                      "newmtl texture7",
                                      "Ka 0 0 0",
                                      "Kd 1.00000 1.00000 1.00000",
                                      "Ks 0 0 0",
                                      "d 0.37647",
                                      "illum 1",
                                      "",
                                      "newmtl texture2",
                                      "Ka 0 0 0",
                                      "Kd 0.00000 0.00000 0.00000",
                                      "Ks 0 0 0",
                                      "d 0.00000",
                                      "illum 1",
                                      "map_Kd a__map_Kd evil_b__.tga",
                                      ""}));
}

// Normal lines, and face lines whose corners name their normals: the vertex number thrice when
// the numbers agree, else the normal number after the shift.
TEST(ObjWriterTest, NormalAndFaceWithNormalsLines) {
    const float up[3] = {0, 1, 0};
    const float slanted[3] = {0.6f, -0.8f, 0};
    const std::string obj = Write([&](TObjWriter& w) {
                                w.WriteNormalLine(up);
                                w.WriteNormalLine(slanted);
                                // The corners 1 to 3 and 10 to 12 lie within the numbers given
                                // here and 2147483647 far outside them, yet the lines must have
                                // the same form.
                                w.PrepareFaceNumbers(1, 12);
                                w.WriteFaceLineWithNormals(1, 2, 3, 0);
                                // The shift applies to the normal number alone: corner 10 with -6
                                // gives 10/10/4.
                                w.WriteFaceLineWithNormals(10, 11, 12, -6);
                                w.WriteFaceLineWithNormals(2147483647, 5, 1, 0);
                            }).Obj;
    EXPECT_EQ(obj,
              CrLfLines({"vn 0.00000 1.00000 0.00000", "vn 0.60000 -0.80000 0.00000", "f 1/1/1 2/2/2 3/3/3",
                         "f 10/10/4 11/11/5 12/12/6", "f 2147483647/2147483647/2147483647 5/5/5 1/1/1"}));
}

// Opening and closing alone must add no text, not even a header.
TEST(ObjWriterTest, NothingWrittenLeavesBothFilesEmpty) {
    const TWritten written = Write([](TObjWriter&) {});
    EXPECT_EQ(written.Obj, "");
    EXPECT_EQ(written.Mtl, "");
}

// The .mtl name is the last part of the path with ".mtl" added after ".obj". A backslash or a
// colon ends a directory part on every platform, so "/tmp/odd:name.obj" gives "name.obj.mtl"; a
// slash does so only outside Windows.
TEST(ObjWriterTest, HeaderBlockNamesTheMtlFileByItsBareName) {
    const struct {
        std::string ObjPath;
        std::string Mtllib;
    } cases[] = {
        {"D:\\maps\\level.obj", "mtllib level.obj.mtl"},
        {"C:\\a\\b\\level.obj", "mtllib level.obj.mtl"},
        {"level.obj", "mtllib level.obj.mtl"},
        {"/tmp/odd:name.obj", "mtllib name.obj.mtl"},
        {"a\\b:c.obj", "mtllib c.obj.mtl"},
#ifdef _WIN32
        // The save dialog's paths never separate with "/": there it is a byte of the name.
        {"C:/a/b/level.obj", "mtllib /a/b/level.obj.mtl"},
        {"out/park.obj", "mtllib out/park.obj.mtl"},
#else
        {"C:/a/b/level.obj", "mtllib level.obj.mtl"},
        {"out/park.obj", "mtllib park.obj.mtl"},
        {"/home/me/park.obj", "mtllib park.obj.mtl"},
        {"/tmp/blank name.obj", "mtllib blank name.obj.mtl"},
        {"a/b\\c/d.obj", "mtllib d.obj.mtl"},
        {"a\\b/c.obj", "mtllib c.obj.mtl"},
#endif
    };
    for (const auto& c : cases) {
        // The path is passed only as text for the header; the file written is still the one Write
        // opened.
        const std::string obj = Write([&](TObjWriter& w) { w.WriteHeaderBlock(c.ObjPath); }).Obj;
        EXPECT_EQ(obj, CrLfLines({std::string("# Model created using Vantris v") + ProgramVersion +
                                      " by VantrisTeam",
                                  "# https://vantris.invalid/", "", c.Mtllib}))
            << c.ObjPath;
    }
}

TEST(ObjWriterTest, TextLongerThanTheBufferArrivesWhole) {
    // Longer than two whole blocks, so this one name cannot fit in the buffer at once.
    const std::string name(TOutputFile::BlockSize * 2 + 3, 'n');
    const TWritten written = Write([&](TObjWriter& w) {
        for (int i = 0; i < 100000; ++i) w.WriteFaceLine(i, i + 1, i + 2);
        w.WriteMtlEntry(1, name, ".tga");
    });
    // The first line end closes the map_Kd line and the second is the entry's blank last line, so
    // the tail after the long name is checked too.
    EXPECT_NE(written.Mtl.find("map_Kd " + name + ".tga\r\n\r\n"), std::string::npos);
    EXPECT_EQ(written.Obj.substr(0, 15), "f 0/0 1/1 2/2\r\n");
    // The loop's last i is 99999, which gives the corners 99999, 100000 and 100001.
    const std::string last = "f 99999/99999 100000/100000 100001/100001\r\n";
    EXPECT_EQ(written.Obj.substr(written.Obj.size() - last.size()), last);
}

}  // namespace
}  // namespace vantris
