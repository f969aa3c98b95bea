/*
 * Drives the chunk walk one header at a time and checks where the source position stands after
 * each step. A test builds a stream and hands it to the helper class, which writes it to a scratch
 * file and opens a reader and a writer; the test then compares positions, walk state or MTL text
 * with what the stream's layout gives. A header takes 12 bytes, so a first step that returns 12
 * has entered the chunk, and a larger result has passed payload too.
 */
#include <gtest/gtest.h>

#include "output/obj/ObjOutput.h"
#include "reading/WindowWalk.h"
#include "ConversionFixture.h"
#include "StreamBuilder.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::TScratchDirectory;

// Walks a stream chunk by chunk, as the run does, and exposes state and position after each.
class Walk {
public:
    explicit Walk(const TStreamBuilder& stream, TConversionOptions walkOptions = {})
        : Options(std::move(walkOptions)) {
        // The source must be on disk before the reader opens it.
        testing::WriteWholeFile(Directory / "s.bsp", stream.Str());
        Reader.OpenSource((Directory / "s.bsp").string());
        Writer.Open((Directory / "o.obj").string(), (Directory / "o.obj.mtl").string());
    }
    std::uint64_t Step() {
        ProcessChunk(Reader, Output, State, WalkState, Options);
        return Reader.Position();
    }
    // Steps until the run would stop (12 bytes or fewer left); returns the positions seen.
    std::vector<std::uint64_t> ToEnd() {
        std::vector<std::uint64_t> positions;
        // A skip may leave the position past the end, where the unsigned difference wraps to a
        // huge number; the cast makes it negative, so the loop stops.
        while (static_cast<std::int64_t>(Reader.TotalLength() - Reader.Position()) > 12)
            positions.push_back(Step());
        return positions;
    }
    std::string Mtl() {
        // Closing first brings buffered lines to disk, so call this after the last step.
        Writer.Close();
        return testing::ReadWholeFile(Directory / "o.obj.mtl");
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // reader and writer that have files open in it. Output is built from Writer and must stay
    // below it.
    TScratchDirectory Directory;
    TConversionOptions Options;
    TSourceReader Reader;
    TObjWriter Writer;
    TObjOutput Output{Writer, {}};
    TConversionState State;
    TWindowWalkState WalkState;
};

TEST(WindowWalkTest, HeaderFieldsAreRecordedAndVersionIgnored) {
    TStreamBuilder stream;
    stream.Header(0xDEADBEEF, 0xFFFFFFFF, 0x12345678).Zeros(16);
    Walk walk(stream);
    EXPECT_EQ(walk.Step(), 12u) << "an unknown type is entered, whatever its size";
    EXPECT_EQ(walk.WalkState.ChunkType, 0xDEADBEEFu);
    EXPECT_EQ(walk.WalkState.ChunkSize, 0xFFFFFFFFu);
}

// With 8 bytes of payload, 20 means the chunk was skipped whole and 12 that only its header was
// read. The leaf types are single values, not a range: 0x0294AF02 is entered although 0x0294AF01
// and 0x0294AF04 are skipped.
TEST(WindowWalkTest, LeafTypesAreSkippedWholeAndOthersEntered) {
    const struct {
        std::uint32_t Type;
        std::uint64_t After;
    } cases[] = {
        {ChunkStruct, 20},         {ChunkString, 20},
        {ChunkCollisionPlg, 20},   {ChunkMaterialEffectsPlg, 20},
        {ChunkPlugin129, 20},      {ChunkPlugin0294AF01, 20},
        {ChunkPlugin0294AF04, 20}, {ChunkExtension, 12},
        {ChunkWorld, 12},          {ChunkTexture, 12},
        {ChunkMaterialList, 12},   {ChunkPlaneSection, 12},
        {0x0294AF02, 12},
    };
    for (const auto& c : cases) {
        TStreamBuilder stream;
        stream.Header(c.Type, 8).Zeros(8).Header(ChunkExtension, 0).Zeros(4);
        Walk walk(stream);
        EXPECT_EQ(walk.Step(), c.After) << std::hex << c.Type;
    }
}

TEST(WindowWalkTest, ClassicProgramEntersChunk129) {
    TStreamBuilder stream;
    stream.Header(ChunkPlugin129, 8).Zeros(8).Zeros(16);
    TConversionOptions classic;
    // The classic leaf set lacks this type, so the same chunk that gives 20 under the default
    // options gives 12 here.
    classic.Reading = WindowReading(TVertexLayout::Plain, VantrisClassicLeafTypes);
    Walk walk(stream, classic);
    EXPECT_EQ(walk.Step(), 12u);
}

TEST(WindowWalkTest, LeafOfSizeZeroIsFollowedByTheNextHeader) {
    TStreamBuilder stream;
    stream.Header(ChunkCollisionPlg, 0).Header(ChunkMaterial, 0).Zeros(4);
    Walk walk(stream);
    EXPECT_EQ(walk.Step(), 12u);
    EXPECT_EQ(walk.Step(), 24u);
    // Numbers start at -1 before any Material, so the first header makes it 0.
    EXPECT_EQ(walk.State.Materials.Number, 0);
}

// A Struct counts as a sector only when its header directly follows an Atomic Section's. The
// Extension between them breaks that, and the walk ends at 4 x 12 + 4 = 52 with no sector counted.
TEST(WindowWalkTest, SectorPendingLastsExactlyOneHeader) {
    TStreamBuilder stream;
    stream.Header(ChunkAtomicSection, 100)
        .Header(ChunkAtomicSection, 100)
        .Header(ChunkExtension, 50)
        .Header(ChunkStruct, 4)
        .Zeros(4)
        .Zeros(16);
    Walk walk(stream);
    walk.Step();
    EXPECT_TRUE(walk.WalkState.SectorPending);
    walk.Step();
    EXPECT_TRUE(walk.WalkState.SectorPending) << "a second Atomic Section keeps it set";
    walk.Step();
    EXPECT_FALSE(walk.WalkState.SectorPending) << "cleared by the Extension header";
    EXPECT_EQ(walk.Step(), 52u) << "the Struct is then skipped as a leaf";
    EXPECT_EQ(walk.Output.Numbering().SectorCount, 0);
}

TEST(WindowWalkTest, MaterialNumbersCountHeadersAndTheFirstStringNamesTheLatest) {
    TStreamBuilder stream;
    stream.Header(ChunkMaterial, 0)
        .Header(ChunkMaterial, 0)
        .Header(ChunkTexture, 0)
        .Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("rock"); })
        .Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("mask"); })
        .Header(ChunkExtension, 0);
    Walk walk(stream);
    walk.ToEnd();
    EXPECT_EQ(walk.State.Materials.Number, 1);
    // Material 0 was overtaken by the second header before a String came, so it stays without a
    // name.
    EXPECT_EQ(walk.State.TextureNames.Name(0), "");
    EXPECT_EQ(walk.State.TextureNames.Name(1), "rock");
    EXPECT_FALSE(walk.State.Materials.NamePending);
    const std::string mtl = walk.Mtl();
    EXPECT_EQ(mtl.find("newmtl texture0"), std::string::npos);
    EXPECT_NE(mtl.find("newmtl texture1\r\n"), std::string::npos);
    EXPECT_EQ(mtl.find("mask"), std::string::npos) << "the mask String is skipped";
}

TEST(WindowWalkTest, StringWithoutPendingMaterialIsSkipped) {
    TStreamBuilder stream;
    stream.Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("stray"); }).Header(ChunkExtension, 0).Zeros(4);
    Walk walk(stream);
    // 12 + 5 = 17: payloads are not padded, and the next header may start at an odd offset.
    EXPECT_EQ(walk.Step(), 17u);
    EXPECT_EQ(walk.Mtl(), "");
}

TEST(WindowWalkTest, SkipToTwoGigabytesOrMoreFails) {
    TStreamBuilder stream;
    stream.Header(ChunkCollisionPlg, 0xFFFFFFFF).Zeros(4);
    Walk walk(stream);
    try {
        walk.Step();
        // Reached only if the step returns without throwing.
        FAIL();
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "I/O error 131");
    }
}

TEST(WindowWalkTest, SkipPastTheEndBelowTwoGigabytesEndsTheWalkQuietly) {
    TStreamBuilder stream;
    stream.Header(ChunkCollisionPlg, 0x7FFFFF00).Zeros(40);
    Walk walk(stream);
    // The one skip leads to 2147483404, still below 2^31, so it raises no error although the file
    // has only 52 bytes.
    EXPECT_EQ(walk.ToEnd(), std::vector<std::uint64_t>{12u + 0x7FFFFF00u});
}

TEST(WindowWalkTest, TrailingTwelveBytesAreNeverRead) {
    TStreamBuilder stream;
    // After the first chunk 28 - 16 = 12 bytes are left, which is not more than 12, so the
    // Material header stays unread and the number stays -1.
    stream.Header(ChunkCollisionPlg, 4).Zeros(4).Header(ChunkMaterial, 0);
    Walk walk(stream);
    EXPECT_EQ(walk.ToEnd(), std::vector<std::uint64_t>{16u});
    EXPECT_EQ(walk.State.Materials.Number, -1);
}

TEST(WindowWalkTest, BinMeshIsHandledWhereverItStands) {
    TStreamBuilder stream;
    // No Atomic Section comes before it, and the zero counts mean no mesh data follows, so the
    // step ends at 12 + 12 = 24.
    stream.Chunk(ChunkBinMesh, [](TStreamBuilder& s) { s.Int32(0).Int32(0).Int32(0); }).Zeros(16);
    Walk walk(stream);
    EXPECT_EQ(walk.Step(), 24u) << "the handler reads the payload's three counts";
}

}  // namespace
}  // namespace vantris
