#pragma once
// The running state of one conversion, shared by the walks and the three chunk handlers, one part
// per concern. Each run has its own, so runs on different threads share nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "ConversionOptions.h"
#include "handlers/MeshMembership.h"
#include "stream/SectorTriangle.h"
#include "handlers/TextureNameTable.h"

namespace vantris {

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
    TMeshMembership Membership;
    // The members of the mesh being read, handed to the output a mesh at a time.
    std::vector<std::uint32_t> Members;
    // The colours of the sector being read, when the output takes them.
    std::vector<std::uint8_t> Colours;
};

struct TConversionState {
    TMaterialCursor Materials;
    TTextureNameTable TextureNames;
    TRunSummary Totals;  // what the run reports, in 64 bits
    TSectorScratch Scratch;
    // Asked within a long chunk (every mesh of a Bin Mesh, every run of its faces); unset, a stop
    // waits for the chunk's end. Set once it said yes: the walk then ends at once.
    std::function<bool()> StopWithinChunk;
    bool StoppedWithinChunk = false;
};

}  // namespace vantris
