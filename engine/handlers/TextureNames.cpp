#include "handlers/TextureNames.h"

namespace vantris {

void ProcessTextureString(TSourceReader& reader, TObjWriter& writer, TConversionState& state,
                          const TConversionOptions& options) {
    // A Size of 2^31 or more is a negative count: nothing is read and the name is empty.
    TWalkState& walk = state.Walk;
    std::string name = reader.ReadFixedString(static_cast<std::int32_t>(walk.ChunkSize));
    const std::int32_t number = walk.MaterialNumber;
    state.TextureNames.Set(number, name);
    walk.MaterialPending = false;
    const std::string extension = options.TextureExtension ? options.TextureExtension() : std::string();
    writer.WriteMtlEntry(number, name, extension);
    ++state.Totals.MtlEntries;
}

}  // namespace vantris
