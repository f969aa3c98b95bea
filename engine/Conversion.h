#pragma once
// One whole conversion run, the same for every output kind (RunOutput.h): output names, the walk
// over the source with progress after every chunk, and the closing of the files. Knows nothing of
// windows.
#include <cstdint>
#include <string>

#include "ConversionOptions.h"
#include "RunError.h"

namespace vantris {

enum class TRunOutcome {
    Completed,
    Stopped,  // the caller asked to stop; the files hold what was written so far
};

// TargetPath with ".obj" appended unless it already ends in exactly ".obj".
std::string ObjPathFor(const std::string& targetPath);
// The MTL file beside the OBJ file: the OBJ path with ".mtl" appended.
std::string MtlPathFor(const std::string& objPath);
// Position / length as a percentage, halves to even, at most 100.
int ProgressPercentage(std::uint64_t position, std::uint64_t length);

class TSourceReader;
class TSectorOutput;
struct TConversionState;

// Walks the source by the reading the options hold, handing its sectors to `output`, with the
// hooks' events, progress and stop after every chunk. Returns false when it was stopped.
bool WalkToOutput(TSourceReader& reader, TSectorOutput& output, TConversionState& state,
                  const TConversionOptions& options, const TConversionHooks& hooks);

// What a conversion with the same options would write, counted without writing.
struct TWrittenCounts {
    std::uint64_t Vertices = 0;   // vertex lines
    std::uint64_t Triangles = 0;  // distinct triangles of the sectors that face lines hold
    // The triangles of the sectors with vertices by the meshes whose faces the reading writes
    // that hold them: one, several, none.
    std::uint64_t TrianglesInOneMesh = 0;
    std::uint64_t TrianglesInSeveralMeshes = 0;
    std::uint64_t TrianglesInNoMesh = 0;
    bool Completed = true;  // false: the hooks stopped the walk
};

// Runs the walk the conversion would run into an output that only counts (--check), each triangle
// handed under at most two meshes (TConversionOptions::HandTrianglesTwiceAtMost). Raises the
// TRunError the conversion would raise.
TWrittenCounts CountConversion(const std::string& sourcePath, const TConversionOptions& options,
                               const TConversionHooks& hooks = {});

// One run, whatever options.Output it writes (OBJ with its MTL, .glb, .gltf with its .bin): opens
// the source, refuses an output that is the source, makes the outputs (through the hooks'
// CreationPath when set), walks and closes. Raises TRunError on the first failure; the files are
// closed with what was written before it.
TRunOutcome ConvertFile(const std::string& sourcePath, const std::string& targetPath,
                        const TConversionOptions& options, const TConversionHooks& hooks = {});

}  // namespace vantris
