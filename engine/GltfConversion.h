#pragma once
// The glTF 2.0 output of a run: the same readings and handlers as for OBJ, and a writer that
// copies each sector's decoded data into a binary buffer.
#include <memory>
#include <string>

#include "RunOutput.h"

namespace vantris {

// The target with ".glb" or ".gltf" appended unless it already ends in it (any case).
std::string GltfPathFor(const std::string& targetPath, TOutputFormat format);
// The buffer beside a .gltf: its name with the final ".gltf" replaced by ".bin".
std::string BinPathFor(const std::string& gltfPath);

// The output of a run whose options' Output is Glb or Gltf.
std::unique_ptr<TRunOutput> GltfRunOutput(const std::string& sourcePath, const std::string& targetPath,
                                          const TConversionOptions& options, const TConversionHooks& hooks);

}  // namespace vantris
