/*
 * Runs one generated world through the window walk and the structured walk with an output that
 * records calls instead of writing text. BeginSector() stores the vertex count that the later
 * checks on colours and face corners rely on. The block calls add to running totals, which the
 * test compares with the generator's own summary, while the string of call letters shows the
 * order. Each case gets a fresh output, state and reader, because all three carry data from sector
 * to sector.
 */
#include <gtest/gtest.h>

#include <string>

#include "ConversionFixture.h"
#include "LevelGenerator.h"
#include "reading/StructuredConversion.h"
#include "reading/WindowWalk.h"

namespace vantris {
namespace {

// Takes what the handlers hand over as an output of another format would: counts, runs and the
// order of the calls, one letter per kind of call with repeats folded.
class TRecordingOutput final : public TSectorOutput {
public:
    TRecordingOutput(bool colours, bool normals) : WantsColours(colours), WantsNormals(normals) {}

    // The answers decide what is handed over: with false, the test expects no call at all for that
    // block.
    bool TakesColours() const override { return WantsColours; }
    bool TakesNormals() const override { return WantsNormals; }
    void BeginSector(std::int32_t, std::int32_t vertexCount) override {
        Mark('B');
        SectorVertices = static_cast<std::uint64_t>(vertexCount);
    }
    // Colours come as one span for the whole sector, ahead of the positions although the file
    // stores them behind, so an output can put a colour on its vertex's line.
    void Colours(std::span<const std::uint8_t> rgba) override {
        Mark('c');
        EXPECT_EQ(rgba.size(), 4 * SectorVertices) << "whole, before the positions";
        ColourBytes += rgba.size();
    }
    void Positions(const char*, std::size_t count) override { Run('p', count, PositionCount); }
    void Normals(const char*, std::size_t count) override { Run('n', count, NormalCount); }
    void TexCoords(const char*, std::size_t count) override { Run('t', count, TexCoordCount); }
    // Counts into the same total as real coordinates, so the total equals the vertex count in
    // either case; the letter of its own keeps the two apart in Calls.
    void NoTexCoords(std::size_t count) override { Run('0', count, TexCoordCount); }
    void EndSectorVertices() override { Mark('E'); }
    void EndSector(std::int32_t) override { Mark('|'); }
    void BeginBinMesh() override { Mark('M'); }
    void BeginMesh(std::int32_t, std::int32_t) override { Mark('m'); }
    // The members are indexes into the sector's triangle list, at most 1024 in a call, so a large
    // mesh arrives in several calls.
    void Faces(std::span<const TSectorTriangle> triangles, std::span<const std::uint32_t> members) override {
        Mark('f');
        EXPECT_LE(members.size(), 1024u);
        for (const std::uint32_t member : members) {
            // Must be the ASSERT form: it leaves the method before the bad index is used on the
            // next line.
            ASSERT_LT(member, triangles.size());
            const TSectorTriangle& t = triangles[member];
            // Corners count from 0 within the sector; turning them into numbers for the whole file
            // is left to the output.
            EXPECT_TRUE(t.A < SectorVertices && t.B < SectorVertices && t.C < SectorVertices);
        }
        FaceCount += members.size();
    }
    void EndMesh() override { Mark('e'); }
    // Materials are counted but leave no letter in Calls, so they cannot break up the sector
    // patterns.
    void TexturedMaterial(std::int32_t, std::string_view name, std::string_view) override {
        EXPECT_FALSE(name.empty());
        ++Materials;
    }
    void UntexturedMaterial(std::int32_t) override { ++Materials; }

    std::string Calls;
    std::uint64_t Runs = 0;
    std::uint64_t PositionCount = 0, NormalCount = 0, TexCoordCount = 0, ColourBytes = 0, FaceCount = 0;
    std::uint64_t Materials = 0;

private:
    void Mark(char call) {
        // Folding makes the string independent of sector size: B, p, p, t, t, E becomes "BptE".
        // The number of runs is kept separately in Runs.
        if (Calls.empty() || Calls.back() != call) Calls += call;
    }
    void Run(char call, std::size_t count, std::uint64_t& total) {
        Mark(call);
        ++Runs;
        total += count;
    }

    bool WantsColours;
    bool WantsNormals;
    std::uint64_t SectorVertices = 0;
};

struct TSeamCase {
    const char* What;
    bool Structured;
    bool TakesColours;
    bool TakesNormals;
    // The calls of one sector with vertices and its Bin Mesh, as they must come.
    const char* SectorCalls;
};

// A world with normals, colours and texture coordinates, read by both walks: every block the
// output takes arrives whole, in file order, a run at a time; the faces by mesh.
TEST(SectorOutputTest, HandlersHandEachSectorOverInRunsInFileOrder) {
    levelgen::TWorldOptions world;
    world.TargetBytes = 1 << 20;
    // The normals are in the file for every case, so the first case also shows that an output can
    // decline them without upsetting the blocks behind.
    world.Layout.Normals = true;
    world.Meshes = levelgen::TMeshKind::TriangleStrips;
    std::string bytes;
    // The summary counts what was generated and gives the expected totals without any reading.
    const levelgen::TWorldSummary summary = levelgen::GenerateWorld(
        world, [&](std::span<const std::uint8_t> piece) { bytes.append(piece.begin(), piece.end()); });
    testing::TScratchDirectory directory;
    testing::WriteWholeFile(directory / "w.bsp", bytes);

    const TSeamCase cases[] = {
        {"window walk, positions and texture coordinates", false, false, false, "BptE|M"},
        {"window walk, every block", false, true, true, "BcpntE|M"},
        {"structured walk, every block", true, true, true, "BcpntE|M"},
    };
    for (const TSeamCase& c : cases) {
        TRecordingOutput output(c.TakesColours, c.TakesNormals);
        TConversionState state;
        TConversionOptions options;
        // The window walk has to be told that the vertices have normals; the structured reading
        // gets no such argument here.
        options.Reading = c.Structured ? StructuredReading() : WindowReading(TVertexLayout::Normals);
        TSourceReader reader;
        reader.OpenSource((directory / "w.bsp").string());
        const auto never = [](std::uint64_t) { return false; };
        if (c.Structured)
            ConvertWorld(reader, reader.TotalLength(), output, state, options, never);
        else
            WalkAsTheWindowPrograms(reader, output, state, options, never);

        // The pattern has to occur somewhere, not in every sector, as sectors without vertices or
        // meshes give other letters.
        EXPECT_NE(output.Calls.find(c.SectorCalls), std::string::npos)
            << c.What << ": " << output.Calls.substr(0, 80);
        EXPECT_EQ(output.PositionCount, summary.Vertices) << c.What;
        EXPECT_EQ(output.TexCoordCount, summary.Vertices) << c.What;
        EXPECT_EQ(output.NormalCount, c.TakesNormals ? summary.Vertices : 0) << c.What;
        EXPECT_EQ(output.ColourBytes, c.TakesColours ? 4 * summary.Vertices : 0) << c.What;
        // All blocks share one run counter. With positions, normals and texture coordinates this
        // demands more than 300 values a run on average, with two blocks more than 200.
        EXPECT_LT(output.Runs * 100, summary.Vertices) << c.What << ": handed over per value";
        EXPECT_EQ(output.FaceCount, state.Totals.FaceLines) << c.What;
        // The line above compares two counts made during the same conversion, which would also
        // agree at zero.
        EXPECT_GT(output.FaceCount, 0u) << c.What;
        // The structured walk reports every material, the window walk only those with a texture.
        EXPECT_EQ(output.Materials, c.Structured ? summary.Materials : summary.TexturedMaterials) << c.What;
    }
}

}  // namespace
}  // namespace vantris
