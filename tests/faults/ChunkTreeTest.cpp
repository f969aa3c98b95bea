// The fuzzer's chunk tree: reading and writing back changes no byte, containers are recognised
// only where their payload is whole chunks, and an edited chunk leaves every Size consistent.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ChunkTree.h"
#include "stream/ChunkTypes.h"
#include "StreamBuilder.h"
#include "WorldFixture.h"

namespace vantris::fuzz {
namespace {

// The iterator pair picks the range constructor, so zero bytes inside the text are copied like the
// rest.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ChunkTreeTest, WritesBackExactlyWhatItRead) {
    // A fixed seed with plain remainders gives the same noise on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> inputs{
        {}, Bytes(faults::SmallWorld()), Bytes(faults::SmallWorld({.Normals = true, .Strips = true}))};
    // Damaged streams: cut worlds, and noise with a header that claims too much.
    const std::vector<std::uint8_t> world = Bytes(faults::SmallWorld());
    // 11, 12 and 13 lie around the length of the 12-byte chunk header. The world must be longer
    // than the largest cut, or the end iterator would fall before the beginning.
    for (std::size_t cut : {1, 11, 12, 13, 100, 555})
        inputs.emplace_back(world.begin(), world.end() - static_cast<std::ptrdiff_t>(cut));
    for (int i = 0; i < 20; ++i) {
        std::vector<std::uint8_t> noise(random() % 200);
        // A nonzero byte in the upper half of a four-byte Size already claims 65536 bytes or more,
        // while at most 199 are there.
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : random() % 12);
        inputs.push_back(noise);
    }
    for (const auto& input : inputs) EXPECT_EQ(WriteChunks(ParseChunks(input)), input);
}

TEST(ChunkTreeTest, ContainersHoldChildrenOnlyWhenThePayloadIsWholeChunks) {
    levelgen::TStreamBuilder stream;
    // The World's payload is 12 header bytes and a 4-byte Int32, exactly one chunk. The
    // Extension's 13 zeros would make one empty chunk with a byte left over, and the last 5 bytes
    // are too short for a header.
    stream.Chunk(ChunkWorld, [](auto& s) { s.Chunk(ChunkStruct, [](auto& b) { b.Int32(5); }); })
        .Chunk(ChunkExtension, [](auto& s) { s.Zeros(13); })
        .Chunk(ChunkBinMesh, [](auto& s) { s.Chunk(ChunkStruct); })
        .Zeros(5);
    const TChunkForest forest = ParseChunks(stream.Data());
    ASSERT_EQ(forest.Chunks.size(), 3u);
    EXPECT_TRUE(forest.Chunks[0].Container);
    ASSERT_EQ(forest.Chunks[0].Children.size(), 1u);
    EXPECT_EQ(forest.Chunks[0].Children[0].Payload.size(), 4u);
    EXPECT_FALSE(forest.Chunks[1].Container) << "13 bytes are no run of chunks";
    EXPECT_FALSE(forest.Chunks[2].Container) << "a Bin Mesh is data whatever it holds";
    EXPECT_EQ(forest.Tail.size(), 5u);
}

TEST(ChunkTreeTest, EditedChunkRewritesTheSizeOfEveryAncestor) {
    const std::vector<std::uint8_t> world = Bytes(faults::SmallWorld());
    TChunkForest forest = ParseChunks(world);
    // Places refer into the forest instead of copying it, which is how the resize below reaches
    // WriteChunks; the forest must outlive them.
    std::vector<TChunkPlace> places = AllChunks(forest);
    auto mesh = std::find_if(places.begin(), places.end(),
                             [](const auto& p) { return p.Node().Type == ChunkBinMesh; });
    ASSERT_NE(mesh, places.end());
    mesh->Node().Payload.resize(mesh->Node().Payload.size() + 40, 0xAB);
    const std::vector<std::uint8_t> edited = WriteChunks(forest);
    ASSERT_EQ(edited.size(), world.size() + 40);
    // Read back, the same tree comes out: every container's Size covers its grown child.
    TChunkForest again = ParseChunks(edited);
    // Had the World kept its old Size, the 40 added bytes would push the end of the file outside
    // it.
    EXPECT_TRUE(again.Tail.empty());
    ASSERT_EQ(again.Chunks.size(), 1u);
    EXPECT_EQ(ChunkBytes(again.Chunks[0]), edited.size());
    // Size follows the four-byte type and leaves out the 12-byte header, hence offset 4 and the
    // subtraction.
    std::uint32_t worldSize;
    std::memcpy(&worldSize, edited.data() + 4, 4);
    EXPECT_EQ(worldSize, edited.size() - 12);
}

TEST(ChunkTreeTest, FlattenKeepsTheBytes) {
    const std::vector<std::uint8_t> world = Bytes(faults::SmallWorld());
    TChunkForest forest = ParseChunks(world);
    // From here the chunk must be written from its own payload, so that has to carry the
    // children's headers as well as their data.
    Flatten(forest.Chunks[0]);
    EXPECT_FALSE(forest.Chunks[0].Container);
    EXPECT_EQ(WriteChunks(forest), world);
}

}  // namespace
}  // namespace vantris::fuzz
