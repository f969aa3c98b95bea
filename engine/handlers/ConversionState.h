#pragma once
// The running state of one conversion, shared by the walks and the three chunk handlers, one part
// per concern. Each run has its own, so runs on different threads share nothing.
#include <cstdint>
#include <vector>

#include "ConversionOptions.h"
#include "handlers/MeshMembership.h"
#include "handlers/SectorTriangle.h"
#include "handlers/TextureNameTable.h"

namespace vantris {

// Counts of the file are signed 32-bit; running totals built from them wrap as they would in
// 32-bit arithmetic instead of overflowing.
inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The numbers the OBJ text shows for sectors: object, smoothing and group numbers, and the first
// face number of the latest sector. They come from the file's signed 32-bit counts and wrap, so
// the text of any file stays as it always was; what a run reports is counted apart, in 64 bits
// (TRunSummary).
struct TObjectNumbering {
    std::int32_t SectorCount = 0;        // sector Structs handled, those without vertices included
    std::int32_t VertexTotal = 0;        // vertex lines written, the latest sector's included
    std::int32_t SectorVertexCount = 0;  // of the latest sector Struct

    // The number of the next object: the one a sector Struct being handled writes, and the one
    // the group lines of a Bin Mesh after it show.
    std::int32_t NextObjectNumber() const { return WrappingAdd(SectorCount, 1); }
    // The face number of the latest sector's vertex 0.
    std::int32_t SectorBase() const { return WrappingAdd(WrappingAdd(VertexTotal, -SectorVertexCount), 1); }
    void CountSector(std::int32_t vertexCount) {
        SectorVertexCount = vertexCount;
        VertexTotal = WrappingAdd(VertexTotal, vertexCount);
        SectorCount = WrappingAdd(SectorCount, 1);
    }
};

// Where the walk stands among the materials, as the handlers need it.
struct TMaterialCursor {
    // A Material header was read and its texture name is still to come.
    bool NamePending = false;
    std::int32_t Number = -1;  // of the latest Material, counted from 0
    // Entries of the World's Material List, as the structured reading counts them.
    std::int32_t Listed = 0;
};

// The latest sector's triangle list, which its Struct leaves for the Bin Mesh that follows, and
// the Bin Mesh handler's working memory: kept from sector to sector, so meshes allocate nothing.
struct TSectorScratch {
    std::vector<TSectorTriangle> Triangles;
    // Changes whenever Triangles is replaced, so derived lookups know when to rebuild.
    std::uint64_t TrianglesGeneration = 0;
    // The generation whose face numbers the writer has prepared.
    std::uint64_t FaceNumbersGeneration = 0;
    TMeshMembership Membership;
};

struct TConversionState {
    TMaterialCursor Materials;
    TTextureNameTable TextureNames;
    TObjectNumbering Numbering;  // the 32-bit numbers of the text
    TRunSummary Totals;          // what the run reports, in 64 bits
    TSectorScratch Scratch;
};

}  // namespace vantris
