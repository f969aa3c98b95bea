#pragma once
// Generates whole worlds of any size for tests, benchmarks and the bundled sample: a square of
// terrain sectors under a tree of plane sections, written sector by sector so that a world of
// gigabytes needs only one sector in memory. The same options and seed give the same bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LevelWriter.h"

namespace vantris::levelgen {

// The converter's texture-name table holds this many materials.
inline constexpr std::uint32_t MaxWorldMaterials = 600;
// The World chunk's Size is 32-bit.
inline constexpr std::uint64_t MaxWorldBytes = 0xFFFFFFFFull;
// Triangle corners are 16-bit words.
inline constexpr std::uint32_t MaxSectorVertices = 65535;
inline constexpr std::uint32_t MinSectorVertices = 4;  // one grid cell

struct TWorldOptions {
    std::uint64_t Seed = 1;
    // Sectors are added until the file reaches this length; the last one may overshoot it.
    std::uint64_t TargetBytes = 1 << 20;
    // When not 0, exactly this many sectors, and TargetBytes is ignored.
    std::uint32_t Sectors = 0;
    TLayout Layout;
    std::uint32_t MaxVertices = 4096;
    std::uint32_t Materials = 16;
    // Each sector is cut into this many bands of grid rows (fewer if it has fewer rows), each
    // band one mesh of its own material, so every triangle belongs to exactly one mesh.
    std::uint32_t MaterialsPerSector = 3;
    TMeshKind Meshes = TMeshKind::TriangleLists;
    bool Plugin129 = false;
    // Version stamp of every chunk, and the World Struct's length (64, 52 as 3.1 writes it, or any
    // other). The game's levels: DefaultVersion, material first, and every chunk as above.
    std::uint32_t Stamp = DefaultVersion;
    std::uint32_t WorldStructBytes = WorldStructPayloadSize;
    bool EveryMaterialTextured = false;
    // Data chunks whose words look like headers in the World, sector and material Extensions.
    bool PluginData = false;
    // When not empty, the textured materials name these textures in turn (and no alpha masks)
    // instead of the generated names: a world for a real dictionary.
    std::vector<std::string> TextureNames;
    // Materials in colours of their own (a hue each) instead of greys, every seventh one (2, 9,
    // 16, ...) translucent with alpha 96, like glass.
    bool TintedMaterials = false;
    // Rooms instead of a terrain: a grid of Rooms by Rooms open-topped rooms, 400 units wide and
    // 160 high, in one sector: a textured floor and walls of the world's materials, one wall of
    // each room in a translucent one where the materials have any (--tinted). 0: the terrain.
    std::uint32_t Rooms = 0;
};

// Stamps of the library versions the structured reading knows, as their files carry them.
inline constexpr std::uint32_t Stamp31 = 0x310;
inline constexpr std::uint32_t Stamp35 = 0x1400FFFF;  // 3.5.0.0
inline constexpr std::uint32_t Stamp36 = 0x1803FFFF;  // 3.6.0.3
inline constexpr std::uint32_t Stamp37 = 0x1C020001;  // 3.7.0.2

// Options for a world as a library version writes it: its stamp, its World Struct, its triangle
// order ("3.1", "3.5", "3.6" or "3.7"; "game" for the game's own). False for another name.
bool ApplyRenderWareVersion(TWorldOptions& options, std::string_view version);

// What the converter makes of a generated world when its layout switches match the world's
// layout. Face lines do not depend on the other switches.
struct TWorldSummary {
    std::uint64_t Bytes = 0;
    std::uint64_t Sectors = 0;
    std::uint64_t Vertices = 0;
    std::uint64_t TexCoords = 0;
    std::uint64_t Triangles = 0;
    std::uint64_t Materials = 0;
    std::uint64_t TexturedMaterials = 0;
    std::uint64_t FaceLines = 0;
};

using TByteSink = std::function<void(std::span<const std::uint8_t>)>;

// Throws std::invalid_argument for options out of range, before anything is written.
void CheckOptions(const TWorldOptions& options);

// The length of the world these options give, found without generating it; throws like
// CheckOptions, and for a world longer than MaxWorldBytes.
std::uint64_t PlannedWorldBytes(const TWorldOptions& options);

// Called with each sector as it is written, in file order: what a test holds an output against.
using TSectorObserver = std::function<void(const TAtomicSpec&)>;

// Writes the world to `sink` in pieces of at most one sector; a sink that throws ends the run.
TWorldSummary GenerateWorld(const TWorldOptions& options, const TByteSink& sink,
                            const TSectorObserver& onSector = {});

// The world of TWorldOptions::Rooms, in the layout and materials the options give.
TWorldSummary GenerateRooms(const TWorldOptions& options, const TByteSink& sink);

// Every fifth material (4, 9, 14, ...) has no texture, so worlds carry untextured meshes too.
bool MaterialHasTexture(std::uint32_t material);
std::vector<TMaterialSpec> WorldMaterials(std::uint32_t count, bool everyTextured = false,
                                          bool pluginData = false, bool tinted = false);

// Face lines the converter writes for one sector: each triangle once under every mesh whose index
// list holds its three corners and whose material has a non-empty texture name. Meshes naming a
// material outside `materials` write none.
std::uint64_t CountFaceLines(std::span<const TTriangle> triangles, std::span<const TMesh> meshes,
                             std::span<const TMaterialSpec> materials);

// "1234", "40K", "256M", "1G" (binary multiples, either case); nullopt for anything else.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

}  // namespace vantris::levelgen
