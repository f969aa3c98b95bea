// The worst counts a small file can claim. Each run happens in a child process whose address
// space is limited to 512 MB, and must end with its message: no count makes the run allocate more
// than the rest of the file can back. Under AddressSanitizer, whose shadow memory alone exceeds
// any such limit, the child's peak resident memory is held to the same bound instead.
#include <sys/resource.h>

#include <limits>

#include "stream/ChunkTypes.h"
#include "FaultSupport.h"
#include "StreamBuilder.h"

namespace vantris::faults {
namespace {

using levelgen::TStreamBuilder;

constexpr std::int32_t MaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MaxTriangles = MaxInt / 12;  // the largest triangle count that passes the range check
constexpr std::int32_t MaxIndices = MaxInt / 4;     // likewise for a mesh's index count
constexpr rlim_t AddressSpaceLimit = 512ull << 20;

// A sector Struct of one vertex claiming `triangles`, with a few real bytes after it.
std::string SectorClaiming(std::int32_t vertices, std::int32_t triangles) {
    TStreamBuilder stream;
    stream.Header(ChunkAtomicSection, 0)
        .Header(ChunkStruct, 0)
        .Int32(0)
        .Int32(triangles)
        .Int32(vertices)
        .Zeros(32);
    for (int i = 0; i < 3; ++i) stream.Float(1.0f);
    stream.Zeros(4 + 8 + 64);
    return stream.Str();
}

std::string BinMeshClaiming(std::int32_t meshes, std::int32_t indices) {
    TStreamBuilder stream;
    stream.Header(ChunkBinMesh, 0).Int32(0).Int32(meshes).Int32(0).Int32(indices).Int32(0);
    for (int i = 0; i < 16; ++i) stream.Int32(i);
    return stream.Str();
}

std::string ManyNamedMaterials(int count) {
    TStreamBuilder stream;
    for (int i = 0; i < count; ++i)
        stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [&](TStreamBuilder& s) {
            s.Text("texture_name_" + std::to_string(i));
        });
    stream.Zeros(12);
    return stream.Str();
}

struct TClaim {
    const char* Name;
    std::string Source;
    std::string Message;
    TConversionOptions Options = {};
};

void PrintTo(const TClaim& claim, std::ostream* out) { *out << claim.Name; }

TConversionOptions WithVertexColours() {
    TConversionOptions options;
    options.VertexColors = true;
    options.Reading = WindowReading(TVertexLayout::Normals);
    return options;
}

TConversionOptions WithBothLayoutBlocks() {
    TConversionOptions options;
    options.Reading = WindowReading(TVertexLayout::Both);
    return options;
}

class MemoryTest : public ::testing::TestWithParam<TClaim> {};

TEST_P(MemoryTest, EndsWithItsMessageWithinTheMemoryLimit) {
    const TClaim& claim = GetParam();
    TScratchDirectory directory(true);
    WriteWholeFile(directory / "level.bsp", claim.Source);
    const TChildResult child = RunInChild([&]() -> std::string {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long residentBefore = usage.ru_maxrss;
        if (!UnderAddressSanitizer()) {
            const rlimit limit{AddressSpaceLimit, AddressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) return "skip: the address space cannot be limited";
        }
        std::string message;
        try {
            message =
                RunMessage((directory / "level.bsp").string(), (directory / "out").string(), claim.Options);
        } catch (const std::bad_alloc&) {
            return "out of memory";
        }
        ::getrusage(RUSAGE_SELF, &usage);
        if (UnderAddressSanitizer() &&
            (usage.ru_maxrss - residentBefore) * 1024 > static_cast<long>(AddressSpaceLimit))
            return "resident memory grew by " + std::to_string((usage.ru_maxrss - residentBefore) / 1024) +
                   " MB";
        return message;
    });
    ASSERT_TRUE(child.Exited) << "signal " << child.Signal;
    if (child.Output.starts_with("skip: ")) GTEST_SKIP() << child.Output.substr(6);
    EXPECT_EQ(child.ExitCode, 0) << child.Output;
    EXPECT_EQ(child.Output, claim.Message);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, MemoryTest,
    ::testing::Values(
        // Triangle lists: the largest count that passes the check would need 2 GB of list.
        TClaim{"TrianglesAtTheRangeLimit", SectorClaiming(1, MaxTriangles), "Read beyond end of file"},
        TClaim{"TrianglesJustOverTheRangeLimit", SectorClaiming(1, MaxTriangles + 1), "Range check error"},
        TClaim{"TrianglesAtTheLargestCount", SectorClaiming(1, MaxInt), "Range check error"},
        TClaim{"NegativeTriangles", SectorClaiming(1, -1), "Range check error"},
        TClaim{"MillionsOfTrianglesInAFewBytes", SectorClaiming(1, 50'000'000), "Read beyond end of file"},
        // Vertices are written as they are read, so a huge count only runs into the end.
        TClaim{"VerticesAtTheLargestCount", SectorClaiming(MaxInt, 1), "Read beyond end of file"},
        TClaim{"VerticesAtTheLargestCountWithBothBlocks", SectorClaiming(MaxInt, 1),
               "Read beyond end of file", WithBothLayoutBlocks()},
        TClaim{"VerticesAtTheLargestCountWithColours", SectorClaiming(MaxInt, 1), "Read beyond end of file",
               WithVertexColours()},
        TClaim{"ColouredVerticesClaimingGigabytes", SectorClaiming(MaxInt / 4, 1), "Read beyond end of file",
               WithVertexColours()},
        // Mesh index lists, and mesh counts.
        TClaim{"IndicesAtTheRangeLimit", BinMeshClaiming(1, MaxIndices), "Read beyond end of file"},
        TClaim{"IndicesJustOverTheRangeLimit", BinMeshClaiming(1, MaxIndices + 1), "Range check error"},
        TClaim{"IndicesAtTheLargestCount", BinMeshClaiming(1, MaxInt), "Range check error"},
        TClaim{"NegativeIndices", BinMeshClaiming(1, -1), "Range check error"},
        TClaim{"MeshesAtTheLargestCount", BinMeshClaiming(MaxInt, 0), "Read beyond end of file"},
        // A texture name claiming 2 GB.
        TClaim{"TextureNameOfTheLargestSize",
               [] {
                   TStreamBuilder stream;
                   stream.Header(ChunkMaterial, 0)
                       .Header(ChunkString, static_cast<std::uint32_t>(MaxInt))
                       .Text("name");
                   return stream.Str() + std::string(64, 'x');
               }(),
               "Read beyond end of file"},
        // A hundred thousand materials, every one named: a table far past its first 600 entries.
        TClaim{"HundredThousandNamedMaterials", ManyNamedMaterials(100'000), ""}),
    [](const ::testing::TestParamInfo<TClaim>& claim) { return std::string(claim.param.Name); });

// Material headers of 12 bytes each, then one named String: the name table grows with the names
// the file holds, not with the material numbers its headers reach.
TEST(MemoryBoundTest, MaterialHeadersTakeNoTableOfTheirOwn) {
    constexpr int Headers = 2'000'000;  // 24 MB of headers; a table entry per number would take 64 MB
    TStreamBuilder stream;
    for (int i = 0; i < Headers; ++i) stream.Header(ChunkMaterial, 0);
    stream.Chunk(ChunkString, [](TStreamBuilder& s) { s.Text("last"); }).Zeros(12);
    TScratchDirectory directory(true);
    WriteWholeFile(directory / "level.bsp", stream.Str());
    const TChildResult child = RunInChild([&]() -> std::string {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long residentBefore = usage.ru_maxrss;
        const std::string message =
            RunMessage((directory / "level.bsp").string(), (directory / "out").string(), {});
        ::getrusage(RUSAGE_SELF, &usage);
        const long grownMegabytes = (usage.ru_maxrss - residentBefore) / 1024;
        return message + (grownMegabytes > 16 ? " grew by " + std::to_string(grownMegabytes) + " MB" : "");
    });
    ASSERT_TRUE(child.Exited) << "signal " << child.Signal;
    EXPECT_EQ(child.Output, "");
    EXPECT_NE(ReadWholeFile(directory / "out.obj.mtl")
                  .find("newmtl texture" + std::to_string(Headers - 1) + "\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vantris::faults
