// The Bin Mesh step on one sector of 65,535 vertices and 200,000 triangles, with the same
// triangles grouped three ways: one mesh holding every index, 1,000 meshes of one strip each,
// and 100,000 meshes of one index each. Two crafted sectors read with 100,000 one-index meshes:
// 200,000 triangles that all share corner 0, with every mesh holding only that corner; and
// 200,000 distinct triangles crowded onto 108 corners, so every corner is in thousands of them. The chunk is
// read from an in-memory file and the lines go to /dev/null, so the figures are the handler's own work. One
// iteration is one sector: the triangle list counts as new each time, so per-sector set-up is paid every
// iteration.
#include "handlers/BinMeshFaces.h"
#include "output/obj/ObjOutput.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vantris;

constexpr std::int32_t SectorVertices = 65535;
constexpr int StripCount = 1000;
constexpr int TrianglesPerStrip = 200;
constexpr int SingleIndexMeshes = 100'000;

TSectorTriangle Triangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    return {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)};
}

// Each strip runs over 202 vertices picked at random, so a triangle's three corners meet in no
// other strip's index list and every triangle belongs to exactly one strip mesh.
struct TSector {
    std::vector<std::vector<std::int32_t>> Strips;
    std::vector<TSectorTriangle> Triangles;
};

const TSector& Sector() {
    static const TSector sector = [] {
        TSector result;
        std::mt19937 random(2001);
        std::uniform_int_distribution<std::int32_t> vertex(0, SectorVertices - 1);
        for (int s = 0; s < StripCount; ++s) {
            std::vector<std::int32_t> strip(TrianglesPerStrip + 2);
            for (std::int32_t& index : strip) index = vertex(random);
            for (int j = 0; j < TrianglesPerStrip; ++j) {
                // Every other strip triangle turns the other way round.
                const bool odd = (j & 1) != 0;
                result.Triangles.push_back(
                    Triangle(strip[j + (odd ? 1 : 0)], strip[j + (odd ? 0 : 1)], strip[j + 2]));
            }
            result.Strips.push_back(std::move(strip));
        }
        return result;
    }();
    return sector;
}

class TChunkBytes {
public:
    void Int32(std::int32_t value) {
        const auto* bytes = reinterpret_cast<const char*>(&value);
        Bytes.insert(Bytes.end(), bytes, bytes + 4);
    }
    void Mesh(std::int32_t material, const std::vector<std::int32_t>& indices) {
        Int32(static_cast<std::int32_t>(indices.size()));
        Int32(material);
        for (std::int32_t index : indices) Int32(index);
    }
    std::vector<char> Bytes;
};

// Every triangle has corner 0 and two corners picked at random; none has all three equal to 0.
const std::vector<TSectorTriangle>& HubTriangles() {
    static const std::vector<TSectorTriangle> triangles = [] {
        std::vector<TSectorTriangle> result;
        std::mt19937 random(3001);
        std::uniform_int_distribution<std::int32_t> vertex(1, SectorVertices - 1);
        for (int t = 0; t < StripCount * TrianglesPerStrip; ++t)
            result.push_back(Triangle(0, vertex(random), vertex(random)));
        return result;
    }();
    return triangles;
}

// The first 200,000 triangles (a, b, c), a < b < c < 108, in order.
const std::vector<TSectorTriangle>& CrowdedTriangles() {
    static const std::vector<TSectorTriangle> triangles = [] {
        std::vector<TSectorTriangle> result;
        for (std::int32_t a = 0; a < 108; ++a)
            for (std::int32_t b = a + 1; b < 108; ++b)
                for (std::int32_t c = b + 1; c < 108; ++c)
                    if (result.size() < StripCount * TrianglesPerStrip) result.push_back(Triangle(a, b, c));
        return result;
    }();
    return triangles;
}

std::vector<char> MakeOneMeshPayload() {
    TChunkBytes chunk;
    std::vector<std::int32_t> indices;
    for (const TSectorTriangle& triangle : Sector().Triangles) {
        indices.push_back(triangle.A);
        indices.push_back(triangle.B);
        indices.push_back(triangle.C);
    }
    chunk.Int32(0);
    chunk.Int32(1);
    chunk.Int32(static_cast<std::int32_t>(indices.size()));
    chunk.Mesh(0, indices);
    return chunk.Bytes;
}

std::vector<char> MakeStripMeshesPayload() {
    TChunkBytes chunk;
    chunk.Int32(1);
    chunk.Int32(StripCount);
    chunk.Int32(StripCount * (TrianglesPerStrip + 2));
    for (const auto& strip : Sector().Strips) chunk.Mesh(0, strip);
    return chunk.Bytes;
}

// SingleIndexMeshes meshes of one index each, mesh m holding index(m).
template <typename TIndex>
std::vector<char> MakeSingleIndexMeshesPayload(TIndex&& index) {
    TChunkBytes chunk;
    chunk.Int32(0);
    chunk.Int32(SingleIndexMeshes);
    chunk.Int32(SingleIndexMeshes);
    for (int m = 0; m < SingleIndexMeshes; ++m) chunk.Mesh(0, {index(m)});
    return chunk.Bytes;
}

std::vector<char> MakeOneIndexMeshesPayload() {
    return MakeSingleIndexMeshesPayload([](int m) { return m % SectorVertices; });
}

std::vector<char> MakeHubMeshesPayload() {
    return MakeSingleIndexMeshesPayload([](int) { return 0; });
}

std::vector<char> MakeCrowdedMeshesPayload() {
    TChunkBytes chunk;
    chunk.Int32(0);
    chunk.Int32(SingleIndexMeshes);
    chunk.Int32(SingleIndexMeshes);
    for (int m = 0; m < SingleIndexMeshes; ++m) chunk.Mesh(0, {m % 108});
    return chunk.Bytes;
}

// A file that lives in memory only, named through /proc so the reader can open it by path.
class TMemoryFile {
public:
    explicit TMemoryFile(const std::vector<char>& bytes) : Handle(::memfd_create("vantris-bench", 0)) {
        if (Handle < 0 || ::write(Handle, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot make the in-memory source");
    }
    ~TMemoryFile() { ::close(Handle); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(Handle); }

private:
    int Handle;
};

void RunBinMesh(benchmark::State& benchmarkState, const std::vector<char>& payload, bool split,
                const std::vector<TSectorTriangle>& triangles = Sector().Triangles) {
    TMemoryFile source(payload);
    TSourceReader reader;
    reader.OpenSource(source.Path());
    TObjWriter writer;
    // The handler's own work: no hand-overs to a writer thread, which would wake for every MiB.
    writer.WriteBehind(false);
    // Two different sinks: the writer refuses to write its two files into one.
    writer.Open("/dev/null", "/dev/zero");

    auto state = std::make_unique<TConversionState>();
    state->TextureNames.Set(0, "wall");
    state->Scratch.Triangles = triangles;
    TObjShape shape;
    shape.SplitByMaterials = split;
    TObjOutput output(writer, shape);
    // One sector before the Bin Mesh: its vertices are the ones the faces number.
    output.EndSector(SectorVertices);
    TConversionOptions options;

    for (auto _ : benchmarkState) {
        ++state->Scratch.TrianglesGeneration;
        reader.MoveTo(0);
        ProcessBinMesh(reader, output, *state, options);
    }
    writer.Close();
    benchmarkState.SetBytesProcessed(benchmarkState.iterations() * static_cast<std::int64_t>(payload.size()));
}

[[maybe_unused]] const bool Registered = [] {
    benchmark::RegisterBenchmark("BinMesh/OneMesh",
                                 [](benchmark::State& s) {
                                     static const std::vector<char> payload = MakeOneMeshPayload();
                                     RunBinMesh(s, payload, false);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BinMesh/ThousandStripMeshes",
                                 [](benchmark::State& s) {
                                     static const std::vector<char> payload = MakeStripMeshesPayload();
                                     RunBinMesh(s, payload, true);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BinMesh/HundredThousandOneIndexMeshes",
                                 [](benchmark::State& s) {
                                     static const std::vector<char> payload = MakeOneIndexMeshesPayload();
                                     RunBinMesh(s, payload, true);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BinMesh/HundredThousandHubMeshes",
                                 [](benchmark::State& s) {
                                     static const std::vector<char> payload = MakeHubMeshesPayload();
                                     RunBinMesh(s, payload, true, HubTriangles());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BinMesh/HundredThousandCrowdedMeshes",
                                 [](benchmark::State& s) {
                                     static const std::vector<char> payload = MakeCrowdedMeshesPayload();
                                     RunBinMesh(s, payload, true, CrowdedTriangles());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
