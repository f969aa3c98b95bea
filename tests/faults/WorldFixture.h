/*
 * Builds a whole world file in memory from one TWorldShape and returns its bytes. SmallWorld opens
 * the outer chunk, and the helpers append to the builder they are handed, so the nesting of the
 * callbacks is the nesting of the chunks. The shape is the only input: every count, index and
 * optional array is computed from it, and equal shapes give equal bytes. That lets a sweep compare
 * each damaged copy with the same whole.
 */
#pragma once
// Small but complete worlds for the fault tests: a World with its Material List, sectors of a
// square grid under a Plane Section, each with a Bin Mesh of one mesh per grid row and the plugin
// chunks the game's files carry. Big enough to reach every handler, small enough to sweep.
#include <cstdint>
#include <string>
#include <vector>

#include "stream/ChunkTypes.h"
#include "StreamBuilder.h"

namespace vantris::faults {

// The defaults give two sectors of 9 vertices and 8 triangles each. With sectors present,
// Materials must be at least 1, because mesh materials are taken modulo it, and Cells must lie in
// 1 to 255: texture coordinates divide by Cells, and at 256 cells the 66049 vertices no longer fit
// the 16-bit corners.
struct TWorldShape {
    int Sectors = 2;
    int Cells = 2;      // grid cells per side of a sector: (Cells + 1)^2 vertices, 2 Cells^2 triangles
    int Materials = 3;  // every third material has no texture
    bool Normals = false;
    bool ExtraUV = false;
    bool Strips = false;
    bool Plugin129 = true;
};

namespace detail {

using levelgen::TStreamBuilder;

// Adds one to four zeros, never none, so a text whose length is already a multiple of four still
// gets its terminator: "tex0" grows to 8 bytes with four zeros, "mask0" to 8 with three.
inline void PaddedText(TStreamBuilder& s, const std::string& text) {
    s.Text(text).Zeros(4 - text.size() % 4);
}

inline void Materials(TStreamBuilder& s, const TWorldShape& shape) {
    s.Chunk(ChunkMaterialList, [&](TStreamBuilder& list) {
        list.Chunk(ChunkStruct, [&](TStreamBuilder& b) {
            b.Int32(shape.Materials);
            for (int m = 0; m < shape.Materials; ++m) b.Int32(-1);
        });
        for (int m = 0; m < shape.Materials; ++m) {
            list.Chunk(ChunkMaterial, [&](TStreamBuilder& material) {
                material.Chunk(ChunkStruct, [&](TStreamBuilder& b) {
                    // The fourth number is the has-texture flag. It uses the same test as the
                    // Texture chunk below, and the two must change together or the flag
                    // contradicts the chunks that follow.
                    b.Int32(0).UInt32(0xFFFFFFFF).Int32(0).Int32(m % 3 != 2).Float(1).Float(1).Float(1);
                });
                if (m % 3 != 2) {
                    material.Chunk(ChunkTexture, [&](TStreamBuilder& texture) {
                        texture.Chunk(ChunkStruct, [](TStreamBuilder& b) { b.UInt32(0x1106); });
                        texture.Chunk(ChunkString,
                                      [&](TStreamBuilder& b) { PaddedText(b, "tex" + std::to_string(m)); });
                        texture.Chunk(ChunkString,
                                      [&](TStreamBuilder& b) { PaddedText(b, "mask" + std::to_string(m)); });
                        texture.Chunk(ChunkExtension);
                    });
                }
                material.Chunk(ChunkExtension);
            });
        }
    });
}

inline void Sector(TStreamBuilder& s, const TWorldShape& shape, int sector) {
    const int side = shape.Cells + 1;
    const int vertices = side * side;
    struct TCorners {
        std::uint16_t A, B, C;
    };
    std::vector<TCorners> triangles;
    for (int row = 0; row < shape.Cells; ++row)
        for (int col = 0; col < shape.Cells; ++col) {
            // Vertices are numbered row by row, so the one below is `side` further on. With two
            // cells a side is 3, and the first cell gives triangles 0,3,1 and 1,3,4, which share
            // the edge 1-3.
            const auto v = static_cast<std::uint16_t>(row * side + col);
            const auto below = static_cast<std::uint16_t>(v + side);
            triangles.push_back({v, below, static_cast<std::uint16_t>(v + 1)});
            triangles.push_back(
                {static_cast<std::uint16_t>(v + 1), below, static_cast<std::uint16_t>(below + 1)});
        }
    s.Chunk(ChunkAtomicSection, [&](TStreamBuilder& atomic) {
        atomic.Chunk(ChunkStruct, [&](TStreamBuilder& b) {
            // Eleven words come before the arrays, 44 bytes. A default sector then holds 108 bytes
            // of positions, 36 of colours, 72 of texture coordinates and 64 of triangles, 324 in
            // all.
            b.Int32(0).Int32(static_cast<std::int32_t>(triangles.size())).Int32(vertices);
            b.Float(10).Float(1).Float(10).Float(0).Float(0).Float(0).Int32(0).Int32(0);
            // Shifting by whole sectors makes neighbours meet: with two cells, sector 0 spans x
            // from 0 to 1 and sector 1 starts at 1.
            for (int v = 0; v < vertices; ++v)
                b.Float(static_cast<float>(sector * shape.Cells + v % side) * 0.5f)
                    .Float(0.25f * static_cast<float>(v % 3))
                    .Float(static_cast<float>(v / side) * -0.75f);
            // Nothing written here announces the optional arrays; they only lengthen the struct.
            // The sweep's Layout therefore passes the same two flags to the reader.
            if (shape.Normals)
                for (int v = 0; v < vertices; ++v) b.UInt32(0x00007F00);
            for (int v = 0; v < vertices; ++v) b.UInt32(0xFF8040C0u + static_cast<std::uint32_t>(v));
            for (int v = 0; v < vertices; ++v)
                b.Float(static_cast<float>(v % side) / static_cast<float>(shape.Cells))
                    .Float(static_cast<float>(v / side) / static_cast<float>(shape.Cells));
            if (shape.ExtraUV)
                for (int v = 0; v < vertices; ++v) b.Float(0.5f).Float(-0.5f);
            for (const TCorners& t : triangles)
                b.Word(static_cast<std::uint16_t>(sector)).Word(t.A).Word(t.B).Word(t.C);
        });
        atomic.Chunk(ChunkExtension, [&](TStreamBuilder& extension) {
            extension.Chunk(ChunkBinMesh, [&](TStreamBuilder& b) {
                std::vector<std::vector<std::int32_t>> meshes;
                for (int row = 0; row < shape.Cells; ++row) {
                    std::vector<std::int32_t> indices;
                    if (shape.Strips) {
                        // Alternates upper and lower vertices along the row. For two cells row 0
                        // is 0,3,1,4,2,5: six indices for the same four triangles that take twelve
                        // as a list.
                        for (int col = 0; col < side; ++col) {
                            indices.push_back(row * side + col);
                            indices.push_back((row + 1) * side + col);
                        }
                    } else {
                        for (int i = 0; i < 2 * shape.Cells; ++i) {
                            // Triangles were pushed two per cell, row by row, so with two cells
                            // row 1 owns numbers 4 to 7.
                            const TCorners& t =
                                triangles[static_cast<std::size_t>(row * 2 * shape.Cells + i)];
                            indices.insert(indices.end(), {t.A, t.B, t.C});
                        }
                    }
                    meshes.push_back(std::move(indices));
                }
                // The total stands ahead of the meshes, so they are all collected first. The
                // default shape gives 24 indices as lists, 12 as strips.
                std::int32_t total = 0;
                for (const auto& mesh : meshes) total += static_cast<std::int32_t>(mesh.size());
                b.Int32(shape.Strips ? 1 : 0).Int32(static_cast<std::int32_t>(meshes.size())).Int32(total);
                for (std::size_t m = 0; m < meshes.size(); ++m) {
                    // Offsetting by the sector spreads the materials: with three, sector 0 uses 0
                    // and 1, sector 1 uses 1 and 2, so the untextured one is reached too.
                    b.Int32(static_cast<std::int32_t>(meshes[m].size()))
                        .Int32(static_cast<std::int32_t>((m + static_cast<std::size_t>(sector)) %
                                                         static_cast<std::size_t>(shape.Materials)));
                    for (std::int32_t index : meshes[m]) b.Int32(index);
                }
            });
            extension.Chunk(ChunkCollisionPlg, [](TStreamBuilder& b) { b.Zeros(16); });
            extension.Chunk(ChunkMaterialEffectsPlg, [](TStreamBuilder& b) { b.Int32(0); });
            extension.Chunk(ChunkPlugin0294AF01, [&](TStreamBuilder& b) { b.Zeros(2 * triangles.size()); });
            extension.Chunk(ChunkPlugin0294AF04, [](TStreamBuilder& b) { b.Int32(7); });
            if (shape.Plugin129) extension.Chunk(ChunkPlugin129, [](TStreamBuilder& b) { b.Zeros(8); });
        });
    });
}

// Halves the range until one sector is left, writing sectors in rising order. The count must be at
// least 1, since zero would halve to zero for ever.
inline void Sectors(TStreamBuilder& s, const TWorldShape& shape, int first, int count) {
    if (count == 1) {
        Sector(s, shape, first);
        return;
    }
    s.Chunk(ChunkPlaneSection, [&](TStreamBuilder& plane) {
        plane.Chunk(ChunkStruct, [&](TStreamBuilder& b) {
            // The two flags say whether each half is a single sector, and must agree with the
            // recursion below. Three sectors split into one and two, giving flags 1 and 0.
            b.Int32(0)
                .Float(static_cast<float>(first + count / 2))
                .Int32(count / 2 == 1)
                .Int32(count - count / 2 == 1)
                .Float(0)
                .Float(0);
        });
        Sectors(plane, shape, first, count / 2);
        Sectors(plane, shape, first + count / 2, count - count / 2);
    });
}

}  // namespace detail

inline std::string SmallWorld(const TWorldShape& shape = {}) {
    levelgen::TStreamBuilder s;
    s.Chunk(ChunkWorld, [&](levelgen::TStreamBuilder& world) {
        world.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& b) { b.Int32(1).Zeros(60); });
        detail::Materials(world, shape);
        // Guards the recursion in Sectors: a shape without sectors yields a world with materials
        // only.
        if (shape.Sectors > 0) detail::Sectors(world, shape, 0, shape.Sectors);
        world.Chunk(ChunkExtension);
    });
    return s.Str();
}

}  // namespace vantris::faults
