#pragma once
// Appends the chunks of a RenderWare world stream in the layout the game's levels use: sector
// Structs, materials with their textures, Bin Meshes, plane and atomic sections, the World. Tests
// build fixtures with these, and the level generator builds every sector with them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "StreamBuilder.h"

namespace vantris::levelgen {

struct TVec3 {
    float X = 0, Y = 0, Z = 0;
};

struct TTexCoord {
    float U = 0, V = 0;
};

struct TColour {
    std::uint8_t R = 255, G = 255, B = 255, A = 255;
};

// One sector triangle as stored: the first word is the material id in the game's files.
struct TTriangle {
    std::uint16_t Material = 0;
    std::uint16_t A = 0, B = 0, C = 0;
};

// Which optional per-vertex blocks a sector Struct carries, and the order of a triangle's words.
// The game's levels always carry colours and texture coordinates, material first.
struct TLayout {
    bool Normals = false;
    bool ExtraUV = false;  // a second texture-coordinate set, when there is a first
    bool Colours = true;
    bool TexCoords = true;
    bool MaterialLast = false;  // as version 3.7 writes triangles

    std::uint32_t TexCoordSets() const { return TexCoords ? (ExtraUV ? 2 : 1) : 0; }
};

// The contents of one sector Struct. Per-vertex arrays other than Positions may be left empty:
// they are then written with defaults (normal straight up, white, zero coordinates). A non-empty
// array must have one entry per position.
struct TSectorSpec {
    std::int32_t MaterialBase = 0;  // first payload word, which readers ignore
    std::vector<TVec3> Positions;
    std::vector<std::uint32_t> Normals;  // packed x, y, z, pad as signed bytes
    std::vector<TColour> Colours;
    std::vector<TTexCoord> TexCoords;
    std::vector<TTexCoord> ExtraTexCoords;
    std::vector<TTriangle> Triangles;
};

// Payload length of a sector Struct: 44 bytes of counts and bounds, then the per-vertex blocks
// and 8 bytes per triangle.
std::uint64_t SectorStructPayloadSize(std::uint64_t vertices, std::uint64_t triangles, TLayout layout);

// Struct chunk: int32 material base, int32 T, int32 V, bounding box max and min (6 floats) and
// two zero int32s, positions, [normals], colours, texture coordinates, [extra], triangles.
void SectorStruct(TStreamBuilder& builder, const TSectorSpec& sector, TLayout layout);

// A material; without Texture it has no Texture chunk. The texture name and mask are written as
// the game writes them: NUL-terminated and padded with NULs to a multiple of 4 bytes.
struct TMaterialSpec {
    std::optional<std::string> Texture;
    std::string Mask;
    TColour Colour;
    bool PluginData = false;  // a data chunk in its Extension (PluginDataPayloadSize bytes)
};

// String chunk holding `text` NUL-terminated and padded to a multiple of 4 bytes.
void PaddedString(TStreamBuilder& builder, const std::string& text);
std::uint64_t PaddedStringPayloadSize(const std::string& text);

// Material {Struct, [Texture {Struct, String name, String mask, Extension}], Extension}.
void Material(TStreamBuilder& builder, const TMaterialSpec& material);
// Material List {Struct (count, then -1 per material), Material...}.
void MaterialList(TStreamBuilder& builder, std::span<const TMaterialSpec> materials);

// The flags word at the start of a Bin Mesh payload.
enum class TMeshKind : std::int32_t { TriangleLists = 0, TriangleStrips = 1 };

struct TMesh {
    std::int32_t Material = 0;
    std::vector<std::int32_t> Indices;
};

// Bin Mesh: int32 flags, int32 mesh count, int32 total index count, then per mesh int32 N,
// int32 material index and N int32 indices.
void BinMesh(TStreamBuilder& builder, TMeshKind kind, std::span<const TMesh> meshes);
std::uint64_t BinMeshPayloadSize(std::span<const std::uint64_t> indexCounts);

// Payload lengths of the plugin chunks that every atomic section carries after its Bin Mesh.
// Their contents are opaque to readers of the geometry.
std::uint64_t CollisionPayloadSize(std::uint64_t triangles);
std::uint64_t MaterialEffectsPayloadSize();
std::uint64_t TerrainFlagsPayloadSize(std::uint64_t triangles);  // 0x0294AF01
std::uint64_t SectorTagPayloadSize();                            // 0x0294AF04
std::uint64_t Plugin129PayloadSize();
// Plugin chunks of later library versions hold data whose words look like chunk headers: a reader
// that enters them goes astray. The World, sector and material Extensions each get one.
inline constexpr std::uint32_t ChunkWorldPluginData = 0x12E;
inline constexpr std::uint32_t ChunkSectorPluginData = 0x135;
inline constexpr std::uint32_t ChunkMaterialPluginData = 0x110;
std::uint64_t PluginDataPayloadSize();
void PluginData(TStreamBuilder& builder, std::uint32_t type);

struct TAtomicSpec {
    TSectorSpec Sector;
    TMeshKind Kind = TMeshKind::TriangleLists;
    std::vector<TMesh> Meshes;
    bool Plugin129 = false;   // a 0x129 chunk after the other plugins
    bool PluginData = false;  // a ChunkSectorPluginData chunk last
};

// Atomic Section {sector Struct, Extension {Bin Mesh, 0x11D, 0x120, 0x0294AF01, 0x0294AF04,
// [0x129], [plugin data]}}.
void AtomicSection(TStreamBuilder& builder, const TAtomicSpec& atomic, TLayout layout);
// Whole length, header included, of what AtomicSection writes for these counts.
std::uint64_t AtomicSectionSize(std::uint64_t vertices, std::uint64_t triangles,
                                std::span<const std::uint64_t> meshIndexCounts, TLayout layout,
                                bool plugin129, bool pluginData = false);

// Plane Section Struct: int32 axis (0 x, 4 y, 8 z), float value, int32 left-is-atomic,
// int32 right-is-atomic, float left value, float right value.
struct TPlaneSpec {
    std::int32_t Axis = 0;
    float Value = 0;
    bool LeftIsAtomic = true;
    bool RightIsAtomic = true;
    float LeftValue = 0;
    float RightValue = 0;
};
inline constexpr std::uint64_t PlaneSectionOverhead = 12 + 12 + 24;  // header, Struct

void PlaneSectionStruct(TStreamBuilder& builder, const TPlaneSpec& plane);
// Plane Section {Struct, left, right}; the two bodies append the child sections.
void PlaneSection(TStreamBuilder& builder, const TPlaneSpec& plane, const TStreamBuilder::TBody& left,
                  const TStreamBuilder::TBody& right);

// Format flags of the World Struct. The layout of the sector Structs shows in WorldNormals and
// WorldTextured2 only; readers that take the layout from the user never look at them.
inline constexpr std::int32_t WorldTriStrip = 0x01;
inline constexpr std::int32_t WorldPositions = 0x02;
inline constexpr std::int32_t WorldTextured = 0x04;
inline constexpr std::int32_t WorldPrelit = 0x08;
inline constexpr std::int32_t WorldNormals = 0x10;
inline constexpr std::int32_t WorldTextured2 = 0x80;

// From version 3.5 on, bits 16 to 23 give the number of texture-coordinate sets as well.
std::int32_t WorldFormatFlags(TLayout layout, TMeshKind kind, bool countsTexCoordSets = false);

// World Struct, 64 bytes:
//   0  int32 root is an atomic section    4  float x3 inverse origin
//  16  int32 triangles   20 int32 vertices   24 int32 plane sections   28 int32 atomic sections
//  32  int32 collision sector size (0)    36  int32 format flags (WorldFormatFlags)
//  40  float x6 bounding box max, then min
inline constexpr std::uint64_t WorldStructPayloadSize = 64;
inline constexpr std::size_t WorldFormatFlagsOffset = 36;

struct TWorldInfo {
    bool RootIsAtomic = true;
    std::uint32_t Triangles = 0;
    std::uint32_t Vertices = 0;
    std::uint32_t PlaneSections = 0;
    std::uint32_t AtomicSections = 0;
    std::int32_t FormatFlags = WorldPositions | WorldTextured | WorldPrelit;
    TVec3 BoundsMax;
    TVec3 BoundsMin;
    // 64 as above; 52 as version 3.1 writes it (root, origin, three surface properties, the four
    // counts, collision sector size, then the flags last); any other length holds the 64-byte
    // form cut or padded with zeros, as a reader that knows neither finds it.
    std::uint32_t StructBytes = WorldStructPayloadSize;
    bool PluginData = false;  // a ChunkWorldPluginData chunk in the World's Extension
};

void WorldStruct(TStreamBuilder& builder, const TWorldInfo& info);
// The World's closing Extension, and its whole length.
void WorldExtension(TStreamBuilder& builder, bool pluginData);
std::uint64_t WorldExtensionSize(bool pluginData);

// World {Struct, Material List, sections (appended by `sections`), Extension}.
void World(TStreamBuilder& builder, const TWorldInfo& info, std::span<const TMaterialSpec> materials,
           const TStreamBuilder::TBody& sections);
// Length of the World's leading Struct and Material List, headers included.
std::uint64_t WorldPrefixSize(std::span<const TMaterialSpec> materials,
                              std::uint32_t structBytes = WorldStructPayloadSize);

}  // namespace vantris::levelgen
