// The window programs' reading of a sector Struct cut short, at every byte of it: the OBJ holds
// exactly the lines that the sector's reading writes before the read that fails, each where the
// sector's steps put it (the comment block once the counts are read, a vertex line per whole
// position, the blank line as soon as the last position is read, a texture-coordinate line per
// whole pair, the smoothing lines once the pairs are read), and the run ends with "Read beyond end
// of file".
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

std::vector<std::string> CrLfLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The payload offset of the last sector Struct: an Atomic Section header followed by a Struct's
// whose size is what its counts and the layout make it.
std::size_t LastSectorPayload(const std::string& world, const TWorldShape& shape) {
    const std::uint64_t perVertex = 24 + (shape.Normals ? 4 : 0) + (shape.ExtraUV ? 8 : 0);
    std::size_t found = 0;
    for (std::size_t at = 0; at + 36 <= world.size(); at += 4)
        if (WordAt(world, at) == ChunkAtomicSection && WordAt(world, at + 12) == ChunkStruct &&
            WordAt(world, at + 16) ==
                44 + 8 * std::uint64_t{WordAt(world, at + 28)} + perVertex * WordAt(world, at + 32))
            found = at + 24;
    return found;
}

struct TCutShape {
    const char* Name;
    TWorldShape Shape;
    bool Split = false;
    bool Smoothing = true;
    bool Classic = false;
};

void PrintTo(const TCutShape& shape, std::ostream* out) { *out << shape.Name; }

// How many lines the sector's reading writes when its payload holds only `available` bytes.
std::size_t LinesWritten(std::uint64_t available, const TCutShape& cut, std::uint64_t vertices) {
    if (available < 12) return 0;
    std::size_t lines = 4;  // three comment lines and a blank one
    const std::uint64_t positions = 44;
    if (available < positions) return lines;
    const std::uint64_t wholePositions = std::min(vertices, (available - positions) / 12);
    lines += wholePositions;
    if (wholePositions < vertices) return lines;
    ++lines;  // the blank line after the vertex lines, before anything further is read
    const std::uint64_t texCoords = positions + vertices * (12 + (cut.Shape.Normals ? 4 : 0) + 4);
    if (available < texCoords) return lines;
    const std::uint64_t wholePairs = std::min(vertices, (available - texCoords) / 8);
    lines += wholePairs;
    if (wholePairs < vertices) return lines;
    if (cut.Smoothing) lines += 2;  // a blank line and "s N"
    return lines;                   // the triangles are read next, and write nothing
}

class SectorCutTest : public ::testing::TestWithParam<TCutShape> {};

TEST_P(SectorCutTest, EveryByteOfASectorStructWritesWhatItsStepsWrite) {
    const TCutShape& cut = GetParam();
    const std::string whole = SmallWorld(cut.Shape);
    const std::size_t payload = LastSectorPayload(whole, cut.Shape);
    ASSERT_GT(payload, 0u);
    const std::uint32_t payloadSize = WordAt(whole, payload - 8);
    const std::uint64_t vertices = WordAt(whole, payload + 8);

    TConversionOptions options;
    options.Reading =
        WindowReading(LayoutOf(cut.Shape.Normals, cut.Shape.ExtraUV),
                      cut.Classic ? TLeafList(VantrisClassicLeafTypes) : TLeafList(VantrisLeafTypes));
    options.SplitByMaterials = cut.Split;
    options.SmoothingGroups = cut.Smoothing;
    TScratchDirectory directory(true);
    const std::string source = (directory / "level.bsp").string();
    const std::string target = (directory / "out").string();
    WriteWholeFile(source, whole);
    ASSERT_EQ(RunMessage(source, target, options), "");
    const std::vector<std::string> full = CrLfLinesOf(ReadWholeFile(directory / "out.obj"));
    // The lines before the last sector's comment block are the earlier chunks'.
    std::size_t before = full.size();
    while (before > 0 && !full[before - 1].starts_with("# Object number ")) --before;
    ASSERT_GT(before, 0u);
    --before;

    // Cut from the end down, so that each cut leaves the bytes of the whole world.
    for (std::uint64_t available = payloadSize; available-- > 0;) {
        ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(payload + available)), 0);
        const std::string message = RunMessage(source, target, options);
        // With nothing of the payload left, the walk ends before the Struct's header is read.
        EXPECT_EQ(message, available == 0 ? "" : "Read beyond end of file") << available;
        const std::vector<std::string> lines = CrLfLinesOf(ReadWholeFile(directory / "out.obj"));
        const std::size_t expected = before + LinesWritten(available, cut, vertices);
        ASSERT_LE(expected, full.size());
        for (std::size_t i = 0; i < std::max(lines.size(), expected); ++i) {
            const std::string want = i < expected ? full[i] : "<no line>";
            const std::string got = i < lines.size() ? lines[i] : "<no line>";
            ASSERT_EQ(got, want) << message << ": line " << i + 1 << " of the source cut " << available
                                 << " bytes into the sector Struct's " << payloadSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SectorCutTest,
    ::testing::Values(TCutShape{"Plain", {}}, TCutShape{"Normals", {.Normals = true}},
                      TCutShape{"ExtraUV", {.ExtraUV = true}},
                      TCutShape{"NormalsExtraUVSplit", {.Normals = true, .ExtraUV = true}, true},
                      TCutShape{"NoSmoothing", {}, false, false},
                      TCutShape{
                          "ClassicNormalsOneSector", {.Sectors = 1, .Normals = true}, false, true, true}),
    [](const ::testing::TestParamInfo<TCutShape>& shape) { return std::string(shape.param.Name); });

}  // namespace
}  // namespace vantris::faults
