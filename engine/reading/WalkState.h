#pragma once
// Where the walk over the chunk stream stands: the header read last, and what the headers before
// it lead the walk to expect next.
#include <cstdint>

namespace vantris {

struct TWalkState {
    std::uint32_t ChunkType = 0;
    std::uint32_t ChunkSize = 0;
    // The header read just before was an Atomic Section's: a Struct now is its sector.
    bool SectorPending = false;
    // A Material header was read and its texture name is still to come.
    bool MaterialPending = false;
    std::int32_t MaterialNumber = -1;  // of the latest Material, counted from 0
    // Entries of the World's Material List, as the structured reading counts them.
    std::int32_t ListedMaterials = 0;
};

}  // namespace vantris
