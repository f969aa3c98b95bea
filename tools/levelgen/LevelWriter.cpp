/*
 * Turns sector, material and world descriptions into nested binary chunks through TStreamBuilder.
 * Writers come with size functions that compute the same lengths from counts alone, which lets a
 * caller state an enclosing chunk's length before its contents exist. Each such pair must change
 * together: a field added to a writer but not to its size function makes the stated lengths wrong.
 * AtomicSection and World put the smaller writers together in file order, while a streaming caller
 * can use WorldStruct, MaterialList, PlaneSectionStruct and WorldExtension separately.
 */
#include "LevelWriter.h"

#include <algorithm>
#include <stdexcept>

#include "stream/ChunkTypes.h"

namespace vantris::levelgen {
namespace {

constexpr std::uint64_t HeaderSize = 12;
// Seven 4-byte fields, as Material writes them: flags, colour, an unused word, the texture count
// and three floats.
constexpr std::uint64_t MaterialStructPayloadSize = 28;
constexpr std::uint64_t TextureStructPayloadSize = 4;

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are.
std::uint64_t Pad4(std::uint64_t length) { return (length + 3) & ~std::uint64_t{3}; }

// Packed (0, 127, 0): straight up, as flat ground has it.
constexpr std::uint32_t UpNormal = 127u << 8;

// An empty array is allowed and means defaults for all vertices. Any other length must match,
// because the writing loops index by vertex without a check of their own.
template <typename T>
void CheckPerVertex(const std::vector<T>& values, std::size_t vertices, const char* what) {
    if (!values.empty() && values.size() != vertices)
        throw std::invalid_argument(std::string("sector ") + what +
                                    " must be empty or hold one entry per position");
}

void TexCoordBlock(TStreamBuilder& builder, const std::vector<TTexCoord>& coords, std::size_t vertices) {
    for (std::size_t i = 0; i < vertices; ++i) {
        const TTexCoord c = coords.empty() ? TTexCoord{} : coords[i];
        builder.Float(c.U).Float(c.V);
    }
}

// Mirrors Material chunk by chunk. Without texture or plugin data it is 12 + 12 + 28 + 12 = 64
// bytes; grass_00 with mask grass_00_a adds 88, as both names pad to 12.
std::uint64_t MaterialSize(const TMaterialSpec& material) {
    std::uint64_t payload = HeaderSize + MaterialStructPayloadSize + HeaderSize;  // + Extension
    if (material.PluginData) payload += HeaderSize + PluginDataPayloadSize();
    if (material.Texture)
        payload += HeaderSize + HeaderSize + TextureStructPayloadSize + HeaderSize +
                   PaddedStringPayloadSize(*material.Texture) + HeaderSize +
                   PaddedStringPayloadSize(material.Mask) + HeaderSize;
    return HeaderSize + payload;
}

}  // namespace

// The fixed 44 bytes are three counts, six bounds and two zero words. Four vertices with colours
// and one coordinate set, and two triangles, take 44 + 4 * 24 + 2 * 8 = 156.
std::uint64_t SectorStructPayloadSize(std::uint64_t vertices, std::uint64_t triangles, TLayout layout) {
    const std::uint64_t perVertex =
        12 + (layout.Normals ? 4 : 0) + (layout.Colours ? 4 : 0) + 8 * std::uint64_t{layout.TexCoordSets()};
    return 44 + vertices * perVertex + 8 * triangles;
}

// Throws before writing anything if an array has the wrong length, even one the layout leaves out.
// Vertex data goes out as whole arrays one after another, not interleaved.
void SectorStruct(TStreamBuilder& builder, const TSectorSpec& sector, TLayout layout) {
    const std::size_t v = sector.Positions.size();
    CheckPerVertex(sector.Normals, v, "normals");
    CheckPerVertex(sector.Colours, v, "colours");
    CheckPerVertex(sector.TexCoords, v, "texture coordinates");
    CheckPerVertex(sector.ExtraTexCoords, v, "extra texture coordinates");

    TVec3 high{}, low{};
    if (v > 0) {
        // Starts from a real position: starting from zero would stretch the box of a sector that
        // lies wholly on one side of the origin.
        high = low = sector.Positions.front();
        for (const TVec3& p : sector.Positions) {
            high = {std::max(high.X, p.X), std::max(high.Y, p.Y), std::max(high.Z, p.Z)};
            low = {std::min(low.X, p.X), std::min(low.Y, p.Y), std::min(low.Z, p.Z)};
        }
    }

    builder.Chunk(ChunkStruct, [&](TStreamBuilder& b) {
        b.Int32(sector.MaterialBase)
            .Int32(static_cast<std::int32_t>(sector.Triangles.size()))
            .Int32(static_cast<std::int32_t>(v));
        b.Float(high.X).Float(high.Y).Float(high.Z).Float(low.X).Float(low.Y).Float(low.Z);
        b.Int32(0).Int32(0);
        for (const TVec3& p : sector.Positions) b.Float(p.X).Float(p.Y).Float(p.Z);
        // The array is present whenever the layout asks for it, since SectorStructPayloadSize goes
        // by the layout alone; missing values are filled with defaults.
        if (layout.Normals)
            for (std::size_t i = 0; i < v; ++i)
                b.UInt32(sector.Normals.empty() ? UpNormal : sector.Normals[i]);
        if (layout.Colours)
            for (std::size_t i = 0; i < v; ++i) {
                const TColour c = sector.Colours.empty() ? TColour{} : sector.Colours[i];
                b.Byte(c.R).Byte(c.G).Byte(c.B).Byte(c.A);
            }
        if (layout.TexCoordSets() >= 1) TexCoordBlock(b, sector.TexCoords, v);
        if (layout.TexCoordSets() >= 2) TexCoordBlock(b, sector.ExtraTexCoords, v);
        for (const TTriangle& t : sector.Triangles) {
            if (layout.MaterialLast)
                b.Word(t.A).Word(t.B).Word(t.C).Word(t.Material);
            else
                b.Word(t.Material).Word(t.A).Word(t.B).Word(t.C);
        }
    });
}

// The extra 1 guarantees a closing NUL: 7 characters take 8 bytes, but 8 characters take 12.
std::uint64_t PaddedStringPayloadSize(const std::string& text) { return Pad4(text.size() + 1); }

void PaddedString(TStreamBuilder& builder, const std::string& text) {
    builder.Chunk(ChunkString, [&](TStreamBuilder& b) {
        b.Text(text).Zeros(PaddedStringPayloadSize(text) - text.size());
    });
}

// Order is Struct, optional Texture, Extension. The texture field in the Struct and the Texture
// chunk depend on the same test, so a reader told of a texture finds one.
void Material(TStreamBuilder& builder, const TMaterialSpec& material) {
    builder.Chunk(ChunkMaterial, [&](TStreamBuilder& b) {
        b.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
            s.Int32(0)  // flags
                .Byte(material.Colour.R)
                .Byte(material.Colour.G)
                .Byte(material.Colour.B)
                .Byte(material.Colour.A)
                .Int32(0)  // unused
                .Int32(material.Texture ? 1 : 0)
                .Float(1.0f)
                .Float(1.0f)
                .Float(1.0f);  // ambient, specular, diffuse
        });
        if (material.Texture) {
            b.Chunk(ChunkTexture, [&](TStreamBuilder& t) {
                // Filtering: linear mip-mapped; addressing: wrap in u and v; has mip levels.
                t.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Byte(6).Byte(0x11).Word(1); });
                PaddedString(t, *material.Texture);
                // Written even when there is no mask; an empty name still takes 4 zero bytes,
                // which MaterialSize counts.
                PaddedString(t, material.Mask);
                t.Chunk(ChunkExtension);
            });
        }
        b.Chunk(ChunkExtension, [&](TStreamBuilder& e) {
            if (material.PluginData) PluginData(e, ChunkMaterialPluginData);
        });
    });
}

// A material's place in this list is the number that triangles and meshes refer to, so the order
// must be kept. The Struct holds the count and one word per material, 4 + 4 * n bytes.
void MaterialList(TStreamBuilder& builder, std::span<const TMaterialSpec> materials) {
    builder.Chunk(ChunkMaterialList, [&](TStreamBuilder& b) {
        b.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
            s.Int32(static_cast<std::int32_t>(materials.size()));
            for (std::size_t i = 0; i < materials.size(); ++i) s.Int32(-1);  // not an instance
        });
        for (const TMaterialSpec& m : materials) Material(b, m);
    });
}

// Twelve bytes of totals, then 8 per mesh and 4 per index: two meshes of 6 indices take 12 + 2 *
// 32 = 76.
std::uint64_t BinMeshPayloadSize(std::span<const std::uint64_t> indexCounts) {
    std::uint64_t size = 12;
    for (std::uint64_t n : indexCounts) size += 8 + 4 * n;
    return size;
}

void BinMesh(TStreamBuilder& builder, TMeshKind kind, std::span<const TMesh> meshes) {
    // The total stands ahead of the meshes in the chunk, so it is summed before writing starts.
    std::uint64_t total = 0;
    for (const TMesh& m : meshes) total += m.Indices.size();
    builder.Chunk(ChunkBinMesh, [&](TStreamBuilder& b) {
        b.Int32(static_cast<std::int32_t>(kind))
            .Int32(static_cast<std::int32_t>(meshes.size()))
            .Int32(static_cast<std::int32_t>(total));
        for (const TMesh& m : meshes) {
            b.Int32(static_cast<std::int32_t>(m.Indices.size())).Int32(m.Material);
            for (std::int32_t index : m.Indices) b.Int32(index);
        }
    });
}

// The payload sizes from here on belong to the chunks in AtomicSection's Extension. Three
// triangles take 4 + 8 = 12 bytes here, their 6 bytes of words being padded to 8.
std::uint64_t CollisionPayloadSize(std::uint64_t triangles) { return 4 + Pad4(2 * triangles); }
std::uint64_t MaterialEffectsPayloadSize() { return 4; }
std::uint64_t TerrainFlagsPayloadSize(std::uint64_t triangles) { return 4 + Pad4(triangles); }
std::uint64_t SectorTagPayloadSize() { return 8; }
std::uint64_t Plugin129PayloadSize() { return 16; }
// Six 4-byte values, as PluginData writes them for whichever chunk type it is given.
std::uint64_t PluginDataPayloadSize() { return 24; }

void PluginData(TStreamBuilder& builder, std::uint32_t type) {
    builder.Chunk(type, [](TStreamBuilder& c) {
        // Read as headers: a Struct whose Size reaches 2 GB, a version stamp, a Bin Mesh type.
        c.UInt32(ChunkStruct)
            .UInt32(0x7FFFFFF0u)
            .UInt32(0x1C020001u)
            .UInt32(ChunkBinMesh)
            .Float(0.5f)
            .Float(1.0f);
    });
}

// Writes the sector Struct and then one Extension with the per-sector plugins. The order and the
// two optional chunks must stay in step with AtomicSectionSize.
void AtomicSection(TStreamBuilder& builder, const TAtomicSpec& atomic, TLayout layout) {
    const auto& triangles = atomic.Sector.Triangles;
    const auto t = static_cast<std::int32_t>(triangles.size());
    builder.Chunk(ChunkAtomicSection, [&](TStreamBuilder& b) {
        SectorStruct(b, atomic.Sector, layout);
        b.Chunk(ChunkExtension, [&](TStreamBuilder& e) {
            BinMesh(e, atomic.Kind, atomic.Meshes);
            // Collision data: the triangle order of the sector's collision tree.
            e.Chunk(ChunkCollisionPlg, [&](TStreamBuilder& c) {
                c.Int32(t);
                for (std::size_t i = 0; i < triangles.size(); ++i) c.Word(static_cast<std::uint16_t>(i));
                // An odd number of 2-byte words leaves the chunk 2 bytes short of a multiple of 4;
                // the zeros fill that gap.
                c.Zeros(Pad4(2 * triangles.size()) - 2 * triangles.size());
            });
            e.Chunk(ChunkMaterialEffectsPlg, [](TStreamBuilder& c) { c.Int32(0); });
            // Terrain type of each triangle (what sound a board makes on it).
            e.Chunk(ChunkPlugin0294AF01, [&](TStreamBuilder& c) {
                c.Int32(t);
                // Uses the low byte of the material number as the type, so material 300 gives 44.
                for (const TTriangle& tri : triangles) c.Byte(static_cast<std::uint8_t>(tri.Material & 0xFF));
                c.Zeros(Pad4(triangles.size()) - triangles.size());
            });
            e.Chunk(ChunkPlugin0294AF04, [](TStreamBuilder& c) { c.Int32(1).Int32(0); });
            if (atomic.Plugin129)
                e.Chunk(ChunkPlugin129,
                        [&](TStreamBuilder& c) { c.Int32(1).Int32(t).Float(0.5f).Float(1.0f); });
            if (atomic.PluginData) PluginData(e, ChunkSectorPluginData);
        });
    });
}

// One cell as a list, with colours, one coordinate set and no optional chunks, gives a Struct of
// 156 and an Extension of 5 headers plus 44 + 8 + 4 + 8 + 8, or 132. With three more headers that
// makes 324 bytes.
std::uint64_t AtomicSectionSize(std::uint64_t vertices, std::uint64_t triangles,
                                std::span<const std::uint64_t> meshIndexCounts, TLayout layout,
                                bool plugin129, bool pluginData) {
    std::uint64_t extension = HeaderSize + BinMeshPayloadSize(meshIndexCounts) + HeaderSize +
                              CollisionPayloadSize(triangles) + HeaderSize + MaterialEffectsPayloadSize() +
                              HeaderSize + TerrainFlagsPayloadSize(triangles) + HeaderSize +
                              SectorTagPayloadSize();
    if (plugin129) extension += HeaderSize + Plugin129PayloadSize();
    if (pluginData) extension += HeaderSize + PluginDataPayloadSize();
    return HeaderSize + HeaderSize + SectorStructPayloadSize(vertices, triangles, layout) + HeaderSize +
           extension;
}

// Kept apart from PlaneSection so that a caller can write the header with a known length, then
// this Struct, and stream the children afterwards.
void PlaneSectionStruct(TStreamBuilder& builder, const TPlaneSpec& plane) {
    builder.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
        s.Int32(plane.Axis)
            .Float(plane.Value)
            .Int32(plane.LeftIsAtomic ? 1 : 0)
            .Int32(plane.RightIsAtomic ? 1 : 0)
            .Float(plane.LeftValue)
            .Float(plane.RightValue);
    });
}

// Builds the whole node in one builder, with both subtrees in memory. The left child must come
// first, to agree with the flags in the Struct; an empty callback writes nothing.
void PlaneSection(TStreamBuilder& builder, const TPlaneSpec& plane, const TStreamBuilder::TBody& left,
                  const TStreamBuilder::TBody& right) {
    builder.Chunk(ChunkPlaneSection, [&](TStreamBuilder& b) {
        PlaneSectionStruct(b, plane);
        if (left) left(b);
        if (right) right(b);
    });
}

std::int32_t WorldFormatFlags(TLayout layout, TMeshKind kind, bool countsTexCoordSets) {
    std::int32_t flags = WorldPositions;
    if (layout.Colours) flags |= WorldPrelit;
    if (layout.TexCoords) flags |= WorldTextured;
    if (kind == TMeshKind::TriangleStrips) flags |= WorldTriStrip;
    if (layout.Normals) flags |= WorldNormals;
    if (layout.TexCoordSets() == 2) flags |= WorldTextured2;
    // The count goes in from bit 16 up: two sets add 0x20000, on top of the flag for the second
    // set above.
    if (countsTexCoordSets) flags |= static_cast<std::int32_t>(layout.TexCoordSets() << 16);
    return flags;
}

void WorldStruct(TStreamBuilder& builder, const TWorldInfo& info) {
    builder.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
        // This form has three more floats after the origin and no bounds: 16 + 12 + 16 + 8 = 52
        // bytes. Cutting the longer form to 52 would give other fields, so it is written
        // separately.
        if (info.StructBytes == 52) {
            s.Int32(info.RootIsAtomic ? 1 : 0).Float(0).Float(0).Float(0);
            s.Float(1).Float(1).Float(1);  // ambient, specular, diffuse
            s.UInt32(info.Triangles)
                .UInt32(info.Vertices)
                .UInt32(info.PlaneSections)
                .UInt32(info.AtomicSections);
            s.Int32(0).Int32(info.FormatFlags);
            return;
        }
        // Built on the side so that it can be brought to the requested length: its 64 bytes are
        // cut or filled with zeros. At 40 it ends after the format flags, and at 72 it gains 8
        // zero bytes.
        TStreamBuilder full;
        full.Int32(info.RootIsAtomic ? 1 : 0).Float(0).Float(0).Float(0);
        full.UInt32(info.Triangles)
            .UInt32(info.Vertices)
            .UInt32(info.PlaneSections)
            .UInt32(info.AtomicSections);
        full.Int32(0).Int32(info.FormatFlags);
        full.Float(info.BoundsMax.X).Float(info.BoundsMax.Y).Float(info.BoundsMax.Z);
        full.Float(info.BoundsMin.X).Float(info.BoundsMin.Y).Float(info.BoundsMin.Z);
        std::string bytes = full.Str();
        bytes.resize(info.StructBytes, '\0');
        s.Text(bytes);
    });
}

void WorldExtension(TStreamBuilder& builder, bool pluginData) {
    builder.Chunk(ChunkExtension, [&](TStreamBuilder& e) {
        if (pluginData) PluginData(e, ChunkWorldPluginData);
    });
}

std::uint64_t WorldExtensionSize(bool pluginData) {
    return HeaderSize + (pluginData ? HeaderSize + PluginDataPayloadSize() : 0);
}

// Everything between the World header and the first section; the World header itself is not
// included, so the caller adds it. One plain untextured material and a 64-byte Struct give 76 + 32
// + 64 = 172.
std::uint64_t WorldPrefixSize(std::span<const TMaterialSpec> materials, std::uint32_t structBytes) {
    std::uint64_t list = HeaderSize + HeaderSize + 4 + 4 * materials.size();
    for (const TMaterialSpec& m : materials) list += MaterialSize(m);
    return HeaderSize + structBytes + list;
}

// Assembles a complete world in memory, with the sections supplied by the callback. The sections
// must come between the material list and the Extension, and an empty callback leaves them out.
void World(TStreamBuilder& builder, const TWorldInfo& info, std::span<const TMaterialSpec> materials,
           const TStreamBuilder::TBody& sections) {
    builder.Chunk(ChunkWorld, [&](TStreamBuilder& b) {
        WorldStruct(b, info);
        MaterialList(b, materials);
        if (sections) sections(b);
        WorldExtension(b, info.PluginData);
    });
}

}  // namespace vantris::levelgen
