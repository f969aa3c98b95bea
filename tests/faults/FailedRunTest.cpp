// A run that fails part way keeps on disk every line it wrote before the failure, however much of
// it still sat in the write buffers: the run closes its files as it fails. The source is cut at a
// known place, so the lines before the failure are known exactly: a beginning of what the whole
// source gives, ending where the cut chunk's own lines would have begun.
#include <cstring>

#include "stream/ChunkTypes.h"
#include "FaultSupport.h"
#include "StreamBuilder.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

// Offset of the last chunk header of `type` (with the builder's version stamp) in `bytes`.
std::size_t LastHeader(const std::string& bytes, std::uint32_t type) {
    for (std::size_t at = bytes.size() - 12; at-- > 0;) {
        std::uint32_t found, version;
        std::memcpy(&found, bytes.data() + at, 4);
        std::memcpy(&version, bytes.data() + at + 8, 4);
        if (found == type && version == levelgen::DefaultVersion) return at;
    }
    throw std::runtime_error("no such chunk");
}

std::uint32_t SizeAt(const std::string& bytes, std::size_t header) {
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + header + 4, 4);
    return size;
}

// The text up to and including the `count`-th line after `from` that starts with `prefix`.
std::string UpToLine(const std::string& text, std::size_t from, const std::string& prefix, int count) {
    std::size_t at = from;
    for (int found = 0; found < count; ++found) {
        at = text.find("\r\n" + prefix, at);
        if (at == std::string::npos) throw std::runtime_error("too few lines");
        at += 2;
    }
    return text.substr(0, text.find("\r\n", at) + 2);
}

struct TCut {
    const char* Name;
    TWorldShape World;
    // Where the source ends, from its bytes.
    std::function<std::size_t(const std::string& source)> Length;
    // What stays on disk, from the whole source's OBJ and MTL files.
    std::function<std::string(const std::string& obj)> Obj;
    std::function<std::string(const std::string& mtl)> Mtl;
};

void PrintTo(const TCut& cut, std::ostream* out) { *out << cut.Name; }

class FailedRunTest : public ::testing::TestWithParam<TCut> {};

TEST_P(FailedRunTest, KeepsEveryLineWrittenBeforeTheFailure) {
    const TCut& cut = GetParam();
    TScratchDirectory directory(true);
    const std::string world = SmallWorld(cut.World);
    WriteWholeFile(directory / "level.bsp", world);
    ASSERT_EQ(RunMessage((directory / "level.bsp").string(), (directory / "out").string()), "");
    const std::string wholeObj = ReadWholeFile(directory / "out.obj");
    const std::string wholeMtl = ReadWholeFile(directory / "out.obj.mtl");

    const std::string cutWorld = world.substr(0, cut.Length(world));
    WriteWholeFile(directory / "level.bsp", cutWorld);
    EXPECT_EQ(RunMessage((directory / "level.bsp").string(), (directory / "out").string()),
              "Read beyond end of file");
    const std::string obj = ReadWholeFile(directory / "out.obj");
    const std::string expectedObj = cut.Obj(wholeObj);
    EXPECT_EQ(obj.size(), expectedObj.size());
    EXPECT_TRUE(obj == expectedObj) << "the OBJ file is not what was written before the failure";
    EXPECT_EQ(ReadWholeFile(directory / "out.obj.mtl"), cut.Mtl(wholeMtl));
    EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), cutWorld);
}

// The lines of the last sector's Struct begin with its object comment block.
std::size_t LastBlock(const std::string& obj) { return obj.rfind("# Object number "); }

std::size_t InLastMesh(const std::string& source) {
    const std::size_t mesh = LastHeader(source, ChunkBinMesh);
    return mesh + 12 + SizeAt(source, mesh) - 2;
}

// Inside the texture coordinates of the last sector: two whole pairs and 3 bytes of the third.
std::function<std::size_t(const std::string&)> InLastTexCoords(int vertices) {
    return [vertices](const std::string& source) -> std::size_t {
        const std::size_t atomic = LastHeader(source, ChunkAtomicSection);
        return atomic + 12 + 12 + 44 + 16 * static_cast<std::size_t>(vertices) + 2 * 8 + 3;
    };
}

// Two bytes into the name of the last textured material: the String before its mask String.
std::size_t InLastTextureName(const std::string& source) {
    const std::size_t mask = LastHeader(source, ChunkString);
    const std::size_t name = LastHeader(source.substr(0, mask + 11), ChunkString);
    return name + 12 + 2;
}

// The materials come before every sector: the OBJ file holds its header block alone.
std::string HeaderBlockOnly(const std::string& obj) {
    return obj.substr(0, obj.find("\r\n", obj.find("mtllib ")) + 2);
}

std::string UpToLastUseLine(const std::string& obj) { return obj.substr(0, obj.rfind("usemtl texture")); }
std::string SecondTexCoordOfLastSector(const std::string& obj) {
    return UpToLine(obj, LastBlock(obj), "vt ", 2);
}
std::string Whole(const std::string& text) { return text; }

constexpr TWorldShape BigWorld{.Sectors = 16, .Cells = 40};  // more OBJ text than one write buffer
constexpr int BigWorldVertices = 41 * 41;

INSTANTIATE_TEST_SUITE_P(
    Cuts, FailedRunTest,
    ::testing::Values(TCut{"InTheLastMeshIndices", {}, InLastMesh, UpToLastUseLine, Whole},
                      TCut{"InTheLastTexCoords", {}, InLastTexCoords(9), SecondTexCoordOfLastSector, Whole},
                      TCut{"InTheLastMeshIndicesOfABigWorld", BigWorld, InLastMesh, UpToLastUseLine, Whole},
                      TCut{"InTheLastTexCoordsOfABigWorld", BigWorld, InLastTexCoords(BigWorldVertices),
                           SecondTexCoordOfLastSector, Whole},
                      TCut{"InTheLastTextureName",
                           {},
                           InLastTextureName,
                           HeaderBlockOnly,
                           [](const std::string& mtl) { return mtl.substr(0, mtl.rfind("newmtl ")); }}),
    [](const ::testing::TestParamInfo<TCut>& cut) { return std::string(cut.param.Name); });

}  // namespace
}  // namespace vantris::faults
