#pragma once
// What the caller decides about one run, and the callbacks through which a run talks to its caller.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reading/Reading.h"

namespace vantris {

class TGltfImageSource;

// Counted in 64 bits: the totals of a large world (or of a batch of them) pass any 32-bit range,
// whatever the numbers in the OBJ text do.
struct TRunSummary {
    std::uint64_t Sectors = 0;    // sector Structs handled, those without vertices included
    std::uint64_t Vertices = 0;   // vertex lines
    std::uint64_t FaceLines = 0;  // counted per mesh and per entry, not per line written
    std::uint64_t Materials = 0;  // MTL entries written, or the glTF's materials

    TRunSummary& operator+=(const TRunSummary& other) {
        Sectors += other.Sectors;
        Vertices += other.Vertices;
        FaceLines += other.FaceLines;
        Materials += other.Materials;
        return *this;
    }
};

// What a run writes: OBJ with its MTL library, one .glb file, or a .gltf with its .bin buffer.
enum class TOutputFormat { Obj, Glb, Gltf };

struct TConversionOptions {
    // Which walk reads the file, and how: decided once per file, before the run. Unset, the window
    // programs' reading with their switches off, as every default here is theirs; the command line
    // always sets it.
    TReading Reading = WindowReading(TVertexLayout::Plain);
    TOutputFormat Output = TOutputFormat::Obj;
    // glTF: images that exist beside the target or the source go into the binary buffer.
    bool EmbedTextures = false;
    // glTF: images from texture dictionaries, which the caller decodes; null: none. A material
    // whose texture they lack keeps the file named after its texture.
    TGltfImageSource* DictionaryImages = nullptr;
    bool SplitByMaterials = false;
    bool SmoothingGroups = true;
    // Asked afresh for every MTL entry, so a change during a run reaches the later entries.
    std::function<std::string()> TextureExtension = [] { return std::string(".png"); };
    // Writes each vertex's prelit colour after its position ("v x y z r g b").
    bool VertexColors = false;
    // The command line's own look, with the structured reading only: an MTL that says what the level
    // holds (colour, alpha, not metallic) and the world's normals as "vn" lines. Off, the OBJ and
    // MTL text is the window programs' whatever the reading, which the walks are compared by.
    bool LevelLook = false;
    // The structured reading's outputs only: positions multiplied by this finite, positive
    // factor; and glTF materials drawn shadeless, as the game drew prelit levels (KHR_materials_unlit).
    float Scale = 1;
    bool Unlit = false;
    // The window programs ask the source's length after every chunk; the command line asks it
    // once per block read and near the end, so no input costs a system call per chunk.
    bool SourceLengthEveryChunk = true;
    // Each triangle of a sector handed to the output under at most its first two meshes,
    // whatever the reading: for an output that counts the distinct triangles a conversion writes
    // and tells those of one mesh from those of several (--check), so that a triangle listed by
    // millions of meshes costs no more than its file's bytes. Which triangles are handed, and how
    // the file is walked, stay the reading's.
    bool HandTrianglesTwiceAtMost = false;
    // Full output blocks are written on a second thread while the text goes on; off for a run
    // among others that keep every core busy already (a batch of several jobs at once).
    bool WriteBehind = true;
};

struct TConversionHooks {
    std::function<void()> RunStarted;
    std::function<void()> ProcessPendingEvents;
    std::function<void(int percentage)> ReportProgress;
    // Asked after every chunk; true ends the run early, with the files closed as they are.
    std::function<bool()> StopRequested;
    // StopRequested is asked within a long chunk too (every mesh and every run of faces of a Bin
    // Mesh, which can list the same triangles millions of times): the command line asks so, that a
    // stop never waits for such a chunk's end; the window programs stop between chunks only.
    bool StopWithinChunk = false;
    // The name each output is created under, given its final name; unset, the final name itself.
    // A caller that renames the outputs into place once the run succeeded sets it.
    std::function<std::string(const std::string& finalPath)> CreationPath;
    // Something the run leaves out of its output and says so (an image it cannot take), the
    // conversion going on.
    std::function<void(const std::string& warning)> Warning;
    // glTF with embedded images: the textures whose image was found nowhere, which the file
    // shows with a stand-in image; called once the document is written, when there are any.
    std::function<void(const std::vector<std::string>& textureNames)> ImagesNotFound;
    // Called once the three files are closed, after a completed or a stopped run.
    std::function<void(const TRunSummary&)> RunFinished;
};

}  // namespace vantris
