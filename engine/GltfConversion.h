#pragma once
// A run that writes glTF 2.0 instead of OBJ: the same readings and handlers, and a writer that
// copies each sector's decoded data into a binary buffer.
#include <string>

#include "Conversion.h"

namespace vantris {

// The target with ".glb" or ".gltf" appended unless it already ends in it (any case).
std::string GltfPathFor(const std::string& targetPath, TOutputFormat format);
// The buffer beside a .gltf: its name with the final ".gltf" replaced by ".bin".
std::string BinPathFor(const std::string& gltfPath);

// As ConvertFile, for options whose Output is Glb or Gltf.
TRunOutcome ConvertFileToGltf(const std::string& sourcePath, const std::string& targetPath,
                              const TConversionOptions& options, const TConversionHooks& hooks);

}  // namespace vantris
