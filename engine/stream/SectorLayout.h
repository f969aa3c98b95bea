#pragma once
// How a sector Struct lays out its vertices and triangles: the window programs' four layouts,
// which the user's switches name, and the wider set a world's own format flags can name.
#include <array>
#include <cstdint>

namespace vantris {

// Bytes of a sector Struct before its first position.
inline constexpr std::uint64_t SectorStructHeaderBytes = 44;

// The two layout switches (normals, extra UV) as one value: normals + 2 * extra UV.
enum class TVertexLayout : std::uint8_t { Plain = 0, Normals = 1, ExtraUV = 2, Both = 3 };

inline constexpr std::array<TVertexLayout, 4> AllVertexLayouts{TVertexLayout::Plain, TVertexLayout::Normals,
                                                               TVertexLayout::ExtraUV, TVertexLayout::Both};

inline bool LayoutHasNormals(TVertexLayout layout) { return (static_cast<int>(layout) & 1) != 0; }
inline bool LayoutHasExtraUV(TVertexLayout layout) { return (static_cast<int>(layout) & 2) != 0; }
inline TVertexLayout LayoutOf(bool normals, bool extraUV) {
    return static_cast<TVertexLayout>((normals ? 1 : 0) | (extraUV ? 2 : 0));
}
// "plain", "normals", "extra-uv" or "both".
inline const char* LayoutName(TVertexLayout layout) {
    switch (layout) {
        case TVertexLayout::Plain:
            return "plain";
        case TVertexLayout::Normals:
            return "normals";
        case TVertexLayout::ExtraUV:
            return "extra-uv";
        case TVertexLayout::Both:
            return "both";
    }
    return "plain";
}

// A set of layouts, bit i for the layout numbered i.
using TLayoutSet = std::uint8_t;
inline constexpr TLayoutSet NoLayouts = 0;
inline constexpr TLayoutSet EveryLayout = 0xF;
inline TLayoutSet LayoutBit(TVertexLayout layout) {
    return static_cast<TLayoutSet>(1u << static_cast<unsigned>(layout));
}

// What a sector Struct holds after its head: positions, then the optional blocks, then the
// triangles, whose four words put the material first (up to version 3.5) or last (3.7).
struct TSectorLayout {
    bool Normals = false;
    bool Colours = true;
    std::uint32_t TexCoordSets = 1;
    bool MaterialLast = false;

    std::uint64_t BytesPerVertex() const {
        return 12 + (Normals ? 4 : 0) + (Colours ? 4 : 0) + 8 * std::uint64_t{TexCoordSets};
    }
    std::uint64_t StructBytes(std::uint64_t vertices, std::uint64_t triangles) const {
        return SectorStructHeaderBytes + vertices * BytesPerVertex() + 8 * triangles;
    }
    bool operator==(const TSectorLayout&) const = default;
};

// One of the four layouts the switches name: colours, one or two texture sets, material first.
inline TSectorLayout SwitchedLayout(TVertexLayout layout) {
    TSectorLayout sector;
    sector.Normals = LayoutHasNormals(layout);
    sector.TexCoordSets = LayoutHasExtraUV(layout) ? 2 : 1;
    return sector;
}

}  // namespace vantris
