#pragma once
// The numbers the OBJ text shows for sectors: object, smoothing and group numbers, and the first
// face number of the latest sector. They come from the file's signed 32-bit counts and wrap as
// 32-bit arithmetic does, so the text of any file stays as it always was; what a run reports is
// counted apart, in 64 bits (RunSummary.h).
#include <cstdint>

#include "handlers/WrappingCount.h"

namespace vantris {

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

}  // namespace vantris
