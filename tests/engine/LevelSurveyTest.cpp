#include <gtest/gtest.h>

#include <functional>

#include "ConversionFixture.h"
#include "LevelSurvey.h"
#include "LevelWriter.h"
#include "StreamBuilder.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::TempDirectory;

TLevelSurvey Survey(const TStreamBuilder& stream, TLeafList leafTypes = VantrisLeafTypes) {
    TempDirectory directory;
    testing::WriteWholeFile(directory / "s.bsp", stream.Str());
    return SurveyLevel((directory / "s.bsp").string(), leafTypes);
}

// An Atomic Section header followed by a sector Struct of the given counts and Size; the payload
// after the counts is zeros.
void Sector(TStreamBuilder& stream, std::uint32_t size, std::int32_t vertices, std::int32_t triangles) {
    stream.Header(ChunkAtomicSection, 0).Header(ChunkStruct, size);
    stream.Int32(0).Int32(triangles).Int32(vertices);
    if (size > 12) stream.Zeros(size - 12);
}

constexpr TLayoutSet Plain = 1, Normals = 2, ExtraUV = 4, Both = 8;

TEST(LevelSurveyTest, SectorFitsTheLayoutsWhoseReadingConsumesItsSize) {
    const struct {
        std::uint32_t Size;
        std::int32_t Vertices, Triangles;
        TLayoutSet Fits;
    } cases[] = {
        {44 + 3 * 24 + 8, 3, 1, Plain},
        {44 + 3 * 28 + 8, 3, 1, Normals},
        {44 + 3 * 32 + 8, 3, 1, ExtraUV},
        {44 + 3 * 36 + 8, 3, 1, Both},
        {44 + 3 * 24 + 8 + 1, 3, 1, NoLayouts},
        {44 + 3 * 24, 3, 0, Plain},
        {0, 0, 5, EveryLayout},             // no vertices: the reader moves by Size
        {7, 0, -3, EveryLayout},
        {1000, -1, 0, NoLayouts},           // the reader refuses negative counts
        {44 + 24 - 8, 1, -1, NoLayouts},
        {0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, NoLayouts},  // no wrap makes large counts fit
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutsFittingSector(c.Size, c.Vertices, c.Triangles), c.Fits)
            << c.Size << " " << c.Vertices << " " << c.Triangles;
}

TEST(LevelSurveyTest, FirstMisfitsAndConflictsAreKeptPerLayout) {
    TStreamBuilder stream;
    Sector(stream, 44 + 2 * 28, 2, 0);   // 1: normals, at 12
    Sector(stream, 12, 0, 0);            // 2: fits all
    Sector(stream, 44 + 2 * 24, 2, 0);   // 3: plain, at 12 + 12 + 100 + 24 + 12 + 12 = 172
    Sector(stream, 50, 2, 0);            // 4: none
    const TLevelSurvey survey = Survey(stream);
    EXPECT_EQ(survey.Sectors, 4u);
    EXPECT_EQ(survey.SectorsWithoutVertices, 1u);
    EXPECT_EQ(survey.Vertices, 6u);
    EXPECT_EQ(survey.FittingLayouts, NoLayouts);
    ASSERT_TRUE(survey.FirstConflict);
    EXPECT_EQ(survey.FirstConflict->Number, 3);
    EXPECT_EQ(survey.FirstConflict->Offset, 172u);
    EXPECT_EQ(survey.FirstConflict->Fits, Plain);
    EXPECT_EQ(survey.FirstConflict->FitBefore, Normals);
    ASSERT_TRUE(survey.FirstUnfit);
    EXPECT_EQ(survey.FirstUnfit->Number, 4);
    EXPECT_EQ(survey.FirstUnfit->Size, 50u);
    const std::int64_t firstMisfit[] = {1, 3, 1, 1};
    for (std::size_t layout = 0; layout < 4; ++layout) {
        ASSERT_TRUE(survey.FirstMisfit[layout]) << layout;
        EXPECT_EQ(survey.FirstMisfit[layout]->Number, firstMisfit[layout]) << layout;
    }
    EXPECT_FALSE(ChooseLayout(survey));
}

TEST(LevelSurveyTest, WalkTakesTheConversionsTurns) {
    TStreamBuilder stream;
    // A Struct after an Extension is no sector Struct, even inside an Atomic Section.
    stream.Header(ChunkAtomicSection, 0).Header(ChunkExtension, 0).Header(ChunkStruct, 12).Int32(0).Int32(0).Int32(9);
    // Two Materials before a String: the name belongs to the second; the mask String is skipped.
    stream.Header(ChunkMaterial, 0).Header(ChunkMaterial, 0);
    stream.Header(ChunkString, 8).Text("ab").Zeros(1).Text("cd").Zeros(3);
    stream.Header(ChunkString, 4).Zeros(4);
    // An unknown type is entered; the known containers and the leaves are not counted.
    stream.Header(0x1234, 0xFFFFFFFF).Header(ChunkPlaneSection, 0).Header(ChunkCollisionPlg, 4).Zeros(4);
    stream.Header(0x1234, 0).Zeros(4);  // the last 12 bytes are never read as a header
    const TLevelSurvey survey = Survey(stream);
    EXPECT_EQ(survey.Sectors, 0u);
    EXPECT_EQ(survey.Materials, 2);
    ASSERT_EQ(survey.Textures.size(), 1u);
    EXPECT_EQ(survey.Textures[0].Material, 1);
    EXPECT_EQ(survey.Textures[0].Name, "abcd");
    ASSERT_EQ(survey.UnknownTypes.size(), 1u);
    EXPECT_EQ(survey.UnknownTypes[0].Type, 0x1234u);
    EXPECT_EQ(survey.UnknownTypes[0].Count, 2u);
    EXPECT_EQ(survey.UnknownTypes[0].FirstOffset, 24u + 24 + 24 + 20 + 16);
    EXPECT_EQ(survey.Damage, "");
    EXPECT_EQ(survey.Version, levelgen::DefaultVersion);
}

TEST(LevelSurveyTest, ClassicLeafListEntersPlugin129) {
    TStreamBuilder stream;
    stream.Header(ChunkPlugin129, 12).Header(0x77, 0).Header(ChunkExtension, 0);
    EXPECT_TRUE(Survey(stream).UnknownTypes.empty());
    const TLevelSurvey classic = Survey(stream, VantrisClassicLeafTypes);
    ASSERT_EQ(classic.UnknownTypes.size(), 2u);
    EXPECT_EQ(classic.UnknownTypes[0].Type, ChunkPlugin129);
    EXPECT_EQ(classic.UnknownTypes[1].Type, 0x77u);
    EXPECT_EQ(classic.UnknownTypes[1].FirstOffset, 12u);
}

TEST(LevelSurveyTest, BinMeshKindsComeFromTheirFlags) {
    TStreamBuilder stream;
    const std::vector<levelgen::TMesh> two{{0, {0, 1, 2}}, {1, {}}};
    levelgen::BinMesh(stream, levelgen::TMeshKind::TriangleLists, two);
    levelgen::BinMesh(stream, levelgen::TMeshKind::TriangleStrips, two);
    levelgen::BinMesh(stream, levelgen::TMeshKind::TriangleStrips, {});
    stream.Chunk(ChunkBinMesh, [](TStreamBuilder& b) { b.Int32(9).Int32(-4).Int32(0); });
    const TLevelSurvey survey = Survey(stream);
    EXPECT_EQ(survey.BinMeshes, 4u);
    EXPECT_EQ(survey.Meshes, 4u);
    EXPECT_EQ(survey.ListBinMeshes, 1u);
    EXPECT_EQ(survey.StripBinMeshes, 2u);
    EXPECT_EQ(survey.OtherBinMeshes, 1u);
}

TEST(LevelSurveyTest, WorldFlagsComeFromTheStructRightAfterTheWorldHeader) {
    const auto flagsOf = [](auto build) {
        TStreamBuilder stream;
        build(stream);
        return Survey(stream).WorldFlags;
    };
    EXPECT_EQ(flagsOf([](TStreamBuilder& s) {
                  levelgen::TWorldInfo info;
                  info.FormatFlags = 0x9E;
                  levelgen::World(s, info, {}, {});
              }),
              0x9E);
    // A Struct too short to hold the flags, or one that does not follow the World header.
    EXPECT_FALSE(flagsOf([](TStreamBuilder& s) { s.Header(ChunkWorld, 0).Header(ChunkStruct, 36).Zeros(36).Zeros(8); }));
    EXPECT_FALSE(flagsOf([](TStreamBuilder& s) {
        s.Header(ChunkWorld, 0).Header(ChunkExtension, 0).Header(ChunkStruct, 64).Zeros(36).Int32(0x10).Zeros(24);
    }));
}

TEST(LevelSurveyTest, FlagsBreakTiesOnly) {
    const struct {
        std::optional<std::int32_t> Flags;
        bool SectorWithVertices;
        TVertexLayout Chosen;
    } cases[] = {
        {std::nullopt, false, TVertexLayout::Plain},
        {0x10, false, TVertexLayout::Normals},
        {0x80, false, TVertexLayout::ExtraUV},
        {0x9E, false, TVertexLayout::Both},
        {0x9E, true, TVertexLayout::Normals},  // the sector's size decides against the flags
    };
    for (const auto& c : cases) {
        TStreamBuilder stream;
        stream.Header(ChunkWorld, 0).Header(ChunkStruct, 64).Zeros(36).Int32(c.Flags.value_or(0)).Zeros(24);
        if (!c.Flags) stream = TStreamBuilder{};
        if (c.SectorWithVertices) Sector(stream, 44 + 28, 1, 0);
        else Sector(stream, 16, 0, 0);
        const auto chosen = ChooseLayout(Survey(stream));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(*chosen, c.Chosen) << c.Flags.value_or(-1);
    }
}

TEST(LevelSurveyTest, DamageStopsTheWalkWithTheRunsMessage) {
    TStreamBuilder farLeaf;
    farLeaf.Header(ChunkExtension, 0).Header(ChunkCollisionPlg, 0xFFFFFFF0).Zeros(8);
    const TLevelSurvey far = Survey(farLeaf);
    EXPECT_EQ(far.Damage, "I/O error 131");
    EXPECT_EQ(far.DamageOffset, 12u);

    TStreamBuilder cutSector;
    cutSector.Header(ChunkAtomicSection, 0).Header(ChunkStruct, 100).Int32(0).Int32(1);
    const TLevelSurvey cut = Survey(cutSector);
    EXPECT_EQ(cut.Damage, "Read beyond end of file");
    EXPECT_EQ(cut.DamageOffset, 12u);
    EXPECT_EQ(cut.Sectors, 0u);

    // Payloads the conversion reads whole, cut by the end of the file.
    const struct {
        const char* What;
        std::function<void(TStreamBuilder&)> Build;
        std::string Damage;
    } cuts[] = {
        {"sector with vertices", [](TStreamBuilder& s) { Sector(s, 44 + 24, 1, 0); }, ""},
        {"sector cut", [](TStreamBuilder& s) { Sector(s, 44 + 24, 1, 0); s.Header(ChunkAtomicSection, 0).Header(ChunkStruct, 200).Int32(0).Int32(0).Int32(3).Zeros(8); }, "Read beyond end of file"},
        {"empty sector cut", [](TStreamBuilder& s) { s.Header(ChunkAtomicSection, 0).Header(ChunkStruct, 200).Int32(0).Int32(0).Int32(0).Zeros(8); }, ""},
        {"Bin Mesh cut", [](TStreamBuilder& s) { s.Header(ChunkBinMesh, 100).Int32(0).Int32(1).Int32(3).Zeros(8); }, "Read beyond end of file"},
        {"Bin Mesh without meshes", [](TStreamBuilder& s) { s.Header(ChunkBinMesh, 100).Int32(0).Int32(0).Int32(0).Zeros(8); }, ""},
    };
    for (const auto& c : cuts) {
        TStreamBuilder stream;
        c.Build(stream);
        EXPECT_EQ(Survey(stream).Damage, c.Damage) << c.What;
    }

    // A leaf reaching past the end but below 2^31 ends the walk quietly, as it ends the run.
    TStreamBuilder shortLeaf;
    shortLeaf.Header(ChunkCollisionPlg, 1000).Zeros(4);
    EXPECT_EQ(Survey(shortLeaf).Damage, "");
}

TEST(LevelSurveyTest, SectorStructsAreLeftByTheirSize) {
    // Under a fitting layout the conversion ends a sector Struct where its Size does; what
    // follows the claimed end is read as the next header.
    TStreamBuilder stream;
    Sector(stream, 44 + 24, 1, 0);
    stream.Header(0x4321, 0);
    Sector(stream, 16, 0, 0);
    const TLevelSurvey survey = Survey(stream);
    EXPECT_EQ(survey.Sectors, 2u);
    ASSERT_EQ(survey.UnknownTypes.size(), 1u);
    EXPECT_EQ(survey.UnknownTypes[0].FirstOffset, 24u + 68);
    EXPECT_EQ(survey.FittingLayouts, Plain);
}

TEST(LevelSurveyTest, MissingFileRaisesTheRunsError) {
    TempDirectory directory;
    try {
        SurveyLevel((directory / "none.bsp").string());
        FAIL() << "no error";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
}

}  // namespace
}  // namespace vantris
