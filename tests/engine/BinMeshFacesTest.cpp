/*
 * Checks which faces a conversion writes for Bin Mesh chunks, and the membership lookup that picks
 * them. The conversion tests build a stream in the order the engine needs it, materials first,
 * then sectors, then the Bin Mesh, convert it and compare the text after the sector's own lines. A
 * mesh gets those triangles of the latest sector whose three corners all occur among its indices.
 * The last two tests leave the conversion out and hold TMeshMembership against a plain search on
 * random triangles, with one lookup object kept through all sectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ConversionFixture.h"
#include "MeshMembers.h"
#include "handlers/MeshMembership.h"
#include "StreamBuilder.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::Body;
using testing::Convert;
using testing::CrLfLines;

// Material counts the materials of the stream from 0, so 2 gives "usemtl texture2". Both fields
// are signed and 32 bits wide, which lets tests pass values that name no material or no corner,
// such as -1 or 65540.
struct Mesh {
    std::int32_t Material;
    std::vector<std::int32_t> Indices;
};

// Writes counts that agree with the data: the total is the sum over all meshes, so lists of 6, 3
// and 3 indices give 12. A test that needs a false count has to write the chunk by hand.
void BinMesh(TStreamBuilder& stream, const std::vector<Mesh>& meshes, std::int32_t flags = 0) {
    stream.Chunk(ChunkBinMesh, [&](TStreamBuilder& s) {
        std::int32_t total = 0;
        for (const Mesh& mesh : meshes) total += static_cast<std::int32_t>(mesh.Indices.size());
        s.Int32(flags).Int32(static_cast<std::int32_t>(meshes.size())).Int32(total);
        for (const Mesh& mesh : meshes) {
            s.Int32(static_cast<std::int32_t>(mesh.Indices.size())).Int32(mesh.Material);
            for (std::int32_t index : mesh.Indices) s.Int32(index);
        }
    });
}

// A null name leaves out the String chunk altogether, which is how a test gets a material without
// a name.
void NamedMaterial(TStreamBuilder& stream, const char* name) {
    stream.Header(ChunkMaterial, 0);
    if (name) stream.Chunk(ChunkString, [&](TStreamBuilder& s) { s.Text(name); });
}

// Corners are 16-bit numbers counted from 0 within the sector, while the converted text counts
// from 1 through all sectors. After a sector of 3 vertices, corner 0 of the next one is written as
// 4.
void Sector(TStreamBuilder& stream, int vertices,
            const std::vector<std::array<std::uint16_t, 3>>& triangles) {
    stream.Header(ChunkAtomicSection, 0).Chunk(ChunkStruct, [&](TStreamBuilder& s) {
        s.Int32(0).Int32(static_cast<std::int32_t>(triangles.size())).Int32(vertices).Zeros(32);
        // Each vertex takes 24 zero bytes; the tests compare face numbers and never positions.
        s.Zeros(static_cast<std::size_t>(vertices) * 24);
        for (const auto& t : triangles) s.Word(0).Word(t[0]).Word(t[1]).Word(t[2]);
    });
}

// Everything after the sector lines: the Bin Mesh's own output.
std::string FacesPart(const std::string& body) {
    // The search runs from the end, so with several sectors it finds the last one's "s " line; the
    // blank line after it closes the sector's part. The body must hold such a line, so tests
    // without a sector compare the whole body instead.
    const auto smoothing = body.rfind("\r\ns ");
    const auto end = body.find("\r\n\r\n", smoothing + 2);
    return body.substr(end + 4);
}

// The group number is one more than the sectors before it. Without splitting, one group line comes
// before all meshes; with it, each mesh has its own group after its usemtl line, numbered from _1.
TEST(BinMeshFacesTest, OneMeshWithOrWithoutSplitting) {
    TStreamBuilder stream;
    NamedMaterial(stream, "grass");
    Sector(stream, 3, {{0, 1, 2}});
    BinMesh(stream, {{0, {0, 1, 2}}});
    EXPECT_EQ(FacesPart(Body(Convert(stream.Str()))),
              CrLfLines({"g Object_2", "", "usemtl texture0", "", "f 1/1 2/2 3/3", ""}));
    TConversionOptions split;
    split.SplitByMaterials = true;
    EXPECT_EQ(FacesPart(Body(Convert(stream.Str(), split))),
              CrLfLines({"usemtl texture0", "", "g Object_2_1", "", "f 1/1 2/2 3/3", ""}));
}

// The meshes name the materials in the order 2, 1, 0, and material 1 has no name. The first sector
// is there only to shift the numbers: the faces come from the second, whose corners 0 to 3 are
// written as 4 to 7.
TStreamBuilder ThreeMaterials() {
    TStreamBuilder stream;
    NamedMaterial(stream, "grass");
    NamedMaterial(stream, nullptr);
    NamedMaterial(stream, "rock");
    Sector(stream, 3, {{0, 1, 2}});
    Sector(stream, 4, {{0, 1, 2}, {0, 2, 3}});
    BinMesh(stream, {{2, {0, 1, 2, 0, 2, 3}}, {1, {0, 2, 3}}, {0, {2, 3, 0}}});
    return stream;
}

// The meshes keep their order in the chunk and are not sorted by material. The unnamed one still
// gets its usemtl line but no face, though its indices hold a whole triangle. The last mesh lists
// 2, 3, 0 and the face is written 4, 6, 7, in the triangle's own order.
TEST(BinMeshFacesTest, ThreeMaterialsWithoutSplitting) {
    EXPECT_EQ(FacesPart(Body(Convert(ThreeMaterials().Str()))),
              CrLfLines({"g Object_3", "", "usemtl texture2", "", "f 4/4 5/5 6/6", "f 4/4 6/6 7/7", "",
                         "usemtl texture1", "", "", "usemtl texture0", "", "f 4/4 6/6 7/7", ""}));
}

// The mesh without faces still uses up a number, so the one after it is Object_3_3.
TEST(BinMeshFacesTest, ThreeMaterialsSplitByMaterials) {
    TConversionOptions split;
    split.SplitByMaterials = true;
    EXPECT_EQ(FacesPart(Body(Convert(ThreeMaterials().Str(), split))),
              CrLfLines({"usemtl texture2", "", "g Object_3_1", "", "f 4/4 5/5 6/6", "f 4/4 6/6 7/7", "",
                         "usemtl texture1", "", "g Object_3_2", "", "", "usemtl texture0", "", "g Object_3_3",
                         "", "f 4/4 6/6 7/7", ""}));
}

// A negative mesh count acts as zero and is no error, unlike a negative index count. The group
// line belongs to the chunk when not splitting and to each mesh when splitting, so only the first
// way writes anything.
TEST(BinMeshFacesTest, NoMeshesWriteOnlyTheGroupWhenNotSplitting) {
    for (std::int32_t count : {0, -3}) {
        TStreamBuilder stream;
        stream.Chunk(ChunkBinMesh, [&](TStreamBuilder& s) { s.Int32(0).Int32(count).Int32(0); }).Zeros(12);
        EXPECT_EQ(Body(Convert(stream.Str())), CrLfLines({"g Object_1", ""}));
        TConversionOptions split;
        split.SplitByMaterials = true;
        EXPECT_EQ(Body(Convert(stream.Str(), split)), "");
    }
}

// With no sector there are no triangles to choose from, so the mesh's indices select nothing, yet
// its usemtl line is written all the same.
TEST(BinMeshFacesTest, BeforeAnySectorTheGroupIsOneAndThereAreNoFaces) {
    TStreamBuilder stream;
    NamedMaterial(stream, "grass");
    BinMesh(stream, {{0, {0, 1, 2}}});
    EXPECT_EQ(Body(Convert(stream.Str())), CrLfLines({"g Object_1", "", "usemtl texture0", "", ""}));
}

// The indices act as a set: how they are grouped in threes or how often they repeat does not
// matter. A triangle with three equal corners needs just that one index.
TEST(BinMeshFacesTest, MembershipIgnoresOrderRepeatsAndOddIndices) {
    TStreamBuilder stream;
    NamedMaterial(stream, "grass");
    Sector(stream, 5, {{0, 1, 2}, {2, 3, 4}, {4, 4, 4}, {1, 3, 0}});
    // In the last mesh 65540 would become 4 if cut to 16 bits, and would then wrongly complete
    // triangles 1 and 2.
    BinMesh(stream, {{0, {}},                                 // no indices: no faces
                     {0, {4}},                                // the degenerate triangle only
                     {0, {0, 1, 2, 3, 4, -1, 65536, 70000}},  // every triangle, odd values ignored
                     {0, {3, 2, 1, 0, 3, 0, 2, 1}},           // triangles 0 and 3, written in list order
                     {0, {2, 3, 65540}}});                    // 65540 is no corner 4
    EXPECT_EQ(FacesPart(Body(Convert(stream.Str()))), CrLfLines({"g Object_2",
                                                                 "",
                                                                 "usemtl texture0",
                                                                 "",
                                                                 "",
                                                                 "usemtl texture0",
                                                                 "",
                                                                 "f 5/5 5/5 5/5",
                                                                 "",
                                                                 "usemtl texture0",
                                                                 "",
                                                                 "f 1/1 2/2 3/3",
                                                                 "f 3/3 4/4 5/5",
                                                                 "f 5/5 5/5 5/5",
                                                                 "f 2/2 4/4 1/1",
                                                                 "",
                                                                 "usemtl texture0",
                                                                 "",
                                                                 "f 1/1 2/2 3/3",
                                                                 "f 2/2 4/4 1/1",
                                                                 "",
                                                                 "usemtl texture0",
                                                                 "",
                                                                 ""}));
}

TEST(BinMeshFacesTest, MaterialsWithoutANameWriteNoFaces) {
    TStreamBuilder stream;
    NamedMaterial(stream, "grass");
    // The text ends at its first zero byte, so this material has a String chunk but no letters in
    // it, unlike one given a null name.
    NamedMaterial(stream, "\0\0");
    Sector(stream, 3, {{0, 1, 2}});
    // Only materials 0 and 1 exist, so -1, 2 and 600 name none. Each mesh holds the whole
    // triangle, so nothing but its material can keep the face out.
    BinMesh(stream, {{-1, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {0, 1, 2}}, {600, {0, 1, 2}}});
    EXPECT_EQ(Body(Convert(stream.Str())).find("f "), std::string::npos);
}

TEST(BinMeshFacesTest, DamagedIndexCountsEndTheRunAfterEarlierMeshes) {
    // An index takes 4 bytes. 536870912 of them make 2147483648, one more than a signed 32-bit
    // number holds, and fail the range check; 536870911 make 2147483644, which fits, so the run
    // fails only at the end of the file.
    const struct {
        std::int32_t Count;
        const char* Message;
    } cases[] = {{-1, "Range check error"},
                 {536870912, "Range check error"},
                 {536870911, "Read beyond end of file"},
                 {1000, "Read beyond end of file"}};
    for (const auto& c : cases) {
        TStreamBuilder stream;
        NamedMaterial(stream, "grass");
        Sector(stream, 3, {{0, 1, 2}});
        // Two meshes are announced: a sound one of three indices, then the one with the damaged
        // count, which has only 12 values after its material.
        stream.Header(ChunkBinMesh, 0).Int32(0).Int32(2).Int32(0);
        stream.Int32(3).Int32(0).Int32(0).Int32(1).Int32(2);
        stream.Int32(c.Count).Int32(0).Int32(1).Int32(2).Zeros(40);
        const auto result = Convert(stream.Str());
        EXPECT_EQ(result.Error, c.Message) << c.Count;
        // What the first mesh wrote stays, and the damaged one leaves not even its usemtl line.
        EXPECT_EQ(FacesPart(Body(result)),
                  CrLfLines({"g Object_2", "", "usemtl texture0", "", "f 1/1 2/2 3/3", ""}))
            << c.Count;
    }
}

std::size_t FaceLineCount(const std::string& text) {
    std::size_t lines = 0;
    // The line break in the pattern keeps a match to the start of a line; a face on the very first
    // line would not be counted.
    for (std::size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) ++lines;
    return lines;
}

// A caller that asks for a stop within a chunk (the command line) has it honoured after the run
// of faces being written; one that asks only between chunks (the window programs) has the whole
// Bin Mesh written first, as before.
TEST(BinMeshFacesTest, AStopWithinTheChunkEndsItAfterTheCurrentRunOfFaces) {
    TStreamBuilder stream;
    NamedMaterial(stream, "grass");
    // One triangle 3000 times, so each mesh that names its corners has 3000 faces, enough for more
    // than one run of 1024.
    Sector(stream, 3, std::vector<std::array<std::uint16_t, 3>>(3000, {0, 1, 2}));
    BinMesh(stream, {{0, {0, 1, 2}}, {0, {0, 1, 2}}, {0, {0, 1, 2}}});
    BinMesh(stream, {{0, {0, 1, 2}}});
    // Asked after the Material, its name, the Atomic Section and its Struct, then within the first
    // Bin Mesh before its first mesh and after its first run of faces, where the stop is asked.
    int asked = 0;
    TConversionHooks withinChunk;
    // The fifth question comes before the first mesh and the sixth after its first 1024 faces. The
    // exact count checked below also shows that nothing is asked again once the answer was yes.
    withinChunk.StopRequested = [&] { return ++asked >= 6; };
    withinChunk.StopWithinChunk = true;
    EXPECT_EQ(FaceLineCount(Body(Convert(stream.Str(), {}, withinChunk))), 1024u);
    EXPECT_EQ(asked, 6);
    // Asked only between chunks, the same stop comes after the first Bin Mesh: that chunk is
    // written whole and not the second.
    int chunks = 0;
    TConversionHooks betweenChunks;
    // The fifth question now follows the whole first Bin Mesh: three meshes of 3000 faces make
    // 9000, where the second chunk would have made it 12000.
    betweenChunks.StopRequested = [&] { return ++chunks >= 5; };
    EXPECT_EQ(FaceLineCount(Body(Convert(stream.Str(), {}, betweenChunks))), 9000u);
}

// The fast membership answers exactly what scanning every index for every corner answers.
TEST(MeshMembershipTest, AgreesWithFullScansOnRandomSectors) {
    // The seed is fixed, so the sector and mesh named in a failure come up again on the next run.
    std::mt19937 random(20261215);
    TMeshMembership membership;
    std::uint64_t generation = 0;
    for (int sector = 0; sector < 40; ++sector) {
        // Corners from 0 to 299 are shared by many triangles; the full 16-bit range leaves most
        // corners with few.
        const int vertexRange = sector % 2 ? 65536 : 300;
        const std::size_t triangleCount = std::uniform_int_distribution<std::size_t>(0, 5000)(random);
        std::vector<TSectorTriangle> triangles(triangleCount);
        std::uniform_int_distribution<int> corner(0, vertexRange - 1);
        for (auto& t : triangles) t = testing::Triangle(corner(random), corner(random), corner(random));
        // The lookup outlives the sector, and this number is what tells it that the triangle list
        // is a new one. It has to change with every list, or answers could come from the list
        // before.
        ++generation;
        for (int mesh = 0; mesh < 30; ++mesh) {
            const std::size_t indexCount =
                std::uniform_int_distribution<std::size_t>(0, mesh % 3 ? 40 : 3000)(random);
            std::vector<std::int32_t> indices(indexCount);
            // Reaches past both ends of the corner range, so some values match no corner; in the
            // wide sectors 65536 to 65538 do not even fit in 16 bits.
            std::uniform_int_distribution<std::int32_t> index(-2, vertexRange + 2);
            for (auto& i : indices) i = index(random);
            // Whole triangles from the list, so that some meshes really hold members.
            for (std::size_t k = 0; k < 5 && !triangles.empty(); ++k) {
                const auto& t = triangles[random() % triangles.size()];
                indices.insert(indices.end(), {t.A, t.B, t.C});
            }
            // Starts each mesh with no indices, so those of the mesh before do not count.
            // AddIndices then takes raw bytes, but its length is in values.
            membership.BeginMesh();
            membership.AddIndices(reinterpret_cast<const char*>(indices.data()), indices.size());
            const std::vector<std::uint32_t> found = testing::MembersOf(membership, triangles, generation);
            std::vector<std::uint32_t> expected;
            const auto holds = [&](std::int32_t value) {
                return std::find(indices.begin(), indices.end(), value) != indices.end();
            };
            for (std::size_t i = 0; i < triangles.size(); ++i)
                if (holds(triangles[i].A) && holds(triangles[i].B) && holds(triangles[i].C))
                    expected.push_back(static_cast<std::uint32_t>(i));
            ASSERT_EQ(found, expected) << "sector " << sector << " mesh " << mesh;
        }
    }
}

// Taking each member out as it is found, by the caller or by ForEachMemberOnce, leaves every later
// mesh the triangles no earlier mesh held, in list order, by scans and groups alike: copies of
// triangles, meshes that repeat. ForEachMemberTwiceAtMost leaves them the triangles fewer than two
// earlier meshes held.
TEST(MeshMembershipTest, TrianglesTakenOutAreNoMembersOfLaterMeshes) {
    enum class THanding { TakenOutByTheCaller, Once, TwiceAtMost };
    for (const THanding handing : {THanding::TakenOutByTheCaller, THanding::Once, THanding::TwiceAtMost}) {
        // The number of meshes that may receive the same triangle before it is closed to later
        // ones.
        const int most = handing == THanding::TwiceAtMost ? 2 : 1;
        std::mt19937 random(20261216);
        TMeshMembership membership;
        std::uint64_t generation = 0;
        for (int sector = 0; sector < 40; ++sector) {
            const int vertexRange = sector % 2 ? 40 : 2000;
            const std::size_t distinct = std::uniform_int_distribution<std::size_t>(1, 3000)(random);
            std::vector<TSectorTriangle> triangles(distinct);
            std::uniform_int_distribution<int> corner(0, vertexRange - 1);
            for (auto& t : triangles) t = testing::Triangle(corner(random), corner(random), corner(random));
            // Copies, some many times over.
            for (std::size_t k = 0; k < distinct / 2; ++k)
                triangles.push_back(triangles[random() % 8 % distinct]);
            // The copies come from the first eight triangles at most, which makes some of them
            // very frequent; shuffling spreads them through the list instead of leaving them at
            // its end.
            std::shuffle(triangles.begin(), triangles.end(), random);
            ++generation;
            // Counts by position, not by corners, so each copy of a triangle is handed out on its
            // own. It starts at zero for every sector, so the lookup must also forget what was
            // taken out when the generation changes.
            std::vector<int> handed(triangles.size());
            for (int mesh = 0; mesh < 60; ++mesh) {
                std::vector<std::int32_t> indices;
                // Three meshes in four name up to 3 triangles and every fourth up to 300. They are
                // drawn from the whole list, including triangles already taken, which is what puts
                // the removal to work.
                const std::size_t wholeTriangles =
                    std::uniform_int_distribution<std::size_t>(1, mesh % 4 ? 3 : 300)(random);
                for (std::size_t k = 0; k < wholeTriangles; ++k) {
                    const auto& t = triangles[random() % triangles.size()];
                    indices.insert(indices.end(), {t.A, t.B, t.C});
                }
                membership.BeginMesh();
                membership.AddIndices(reinterpret_cast<const char*>(indices.data()), indices.size());
                std::vector<std::uint32_t> found;
                const auto collect = [&](std::uint32_t position) { found.push_back(position); };
                if (handing == THanding::Once)
                    membership.ForEachMemberOnce(triangles, generation, collect);
                else if (handing == THanding::TwiceAtMost)
                    membership.ForEachMemberTwiceAtMost(triangles, generation, collect);
                else
                    membership.ForEachMember(triangles, generation, [&](std::uint32_t position) {
                        // The member is taken out while the lookup is still going through the same
                        // mesh, which must not make it miss or repeat the members that follow.
                        found.push_back(position);
                        membership.TakeOut(position);
                    });
                std::vector<std::uint32_t> expected;
                const auto holds = [&](std::int32_t value) {
                    return std::find(indices.begin(), indices.end(), value) != indices.end();
                };
                for (std::size_t i = 0; i < triangles.size(); ++i)
                    if (handed[i] < most && holds(triangles[i].A) && holds(triangles[i].B) &&
                        holds(triangles[i].C)) {
                        expected.push_back(static_cast<std::uint32_t>(i));
                        // Keeps the model in step with the lookup: with a limit of 2, a triangle
                        // is expected at counts 0 and 1 and passed over from then on.
                        ++handed[i];
                    }
                ASSERT_EQ(found, expected)
                    << "handing " << static_cast<int>(handing) << ", sector " << sector << " mesh " << mesh;
            }
        }
    }
}

}  // namespace
}  // namespace vantris
