/*
 * Turns the World's format flags into a sector layout and tests that layout against the byte size
 * of each sector. The flags only propose: where the size contradicts them, one of the four
 * switched layouts may take their place. Nothing here reads the file or keeps state; callers pass
 * in the words they have read.
 */
#include "reading/WorldFormat.h"

#include <string>

namespace vantris {

std::optional<std::uint64_t> WorldFlagsOffsetForSize(std::uint32_t size) {
    if (size == 52) return 48;
    if (size == 64) return 36;
    return std::nullopt;
}

TSectorLayout LayoutOfWorldFlags(std::uint32_t flags, std::uint32_t version) {
    TSectorLayout layout;
    layout.Normals = (flags & WorldFlagNormals) != 0;
    layout.Colours = (flags & WorldFlagPrelit) != 0;
    // The flag for two sets wins when both are set: 0x84 gives 2.
    layout.TexCoordSets = (flags & WorldFlagTextured2) ? 2 : (flags & WorldFlagTextured) ? 1 : 0;
    const std::uint32_t sets = (flags >> 16) & 0xFF;
    // Flags 0x00030004 give 3 sets from release 0x35 on, but 1 before it. A count of zero leaves
    // the answer of the flags above.
    if (ReleaseOf(version) >= 0x35 && sets != 0) layout.TexCoordSets = sets;
    return layout;
}

TSectorFit FitSector(const std::optional<TSectorLayout>& flagged, std::uint32_t size, std::int32_t vertices,
                     std::int32_t triangles) {
    TSectorFit fit;
    // Must come before the casts below, which would turn -1 into a huge count.
    if (vertices < 0 || triangles < 0) return fit;
    // Without vertices the size is not compared, so no disagreement is reported either.
    if (vertices == 0) {
        fit.Layout = flagged.value_or(TSectorLayout{});
        return fit;
    }
    const auto v = static_cast<std::uint64_t>(vertices);
    const auto t = static_cast<std::uint64_t>(triangles);
    if (flagged && flagged->StructBytes(v, t) == size) {
        fit.Layout = flagged;
        return fit;
    }
    // Stays set even when none of the four layouts fits and Layout remains empty.
    fit.DisagreesWithFlags = flagged.has_value();
    // For V > 0 the four sizes differ, so at most one fits.
    for (TVertexLayout layout : AllVertexLayouts)
        if (SwitchedLayout(layout).StructBytes(v, t) == size) fit.Layout = SwitchedLayout(layout);
    return fit;
}

std::string DescribeSectorLayout(const TSectorLayout& layout) {
    std::string text = layout.Normals ? "normals, " : "no normals, ";
    text += layout.Colours ? "colours, " : "no colours, ";
    if (layout.TexCoordSets == 0)
        text += "no texture coordinates";
    else if (layout.TexCoordSets == 1)
        text += "1 texture set";
    else
        text += std::to_string(layout.TexCoordSets) + " texture sets";
    return text;
}

}  // namespace vantris
