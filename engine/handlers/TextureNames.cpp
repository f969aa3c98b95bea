#include "handlers/TextureNames.h"

namespace vantris {

void ProcessTextureString(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                          const TConversionOptions& options, std::uint32_t chunkSize) {
    // A Size of 2^31 or more is a negative count: nothing is read and the name is empty.
    std::string name = reader.ReadFixedString(static_cast<std::int32_t>(chunkSize));
    TMaterialCursor& materials = state.Materials;
    const std::int32_t number = materials.Number;
    state.TextureNames.Set(number, name);
    materials.NamePending = false;
    const std::string extension = options.TextureExtension ? options.TextureExtension() : std::string();
    output.TexturedMaterial(number, name, extension);
    ++state.Totals.Materials;
}

}  // namespace vantris
