#pragma once
// How one file is read: one value, decided once before its run (by the caller's switches, or by a
// survey of the file) and never changed below. The walks and handlers take what they need from it.
#include <cstdint>
#include <memory>
#include <vector>

#include "stream/ChunkTypes.h"
#include "stream/SectorLayout.h"

namespace vantris {

struct TReading;
// The only ways to make a reading, so that none is taken for the other by default.
TReading WindowReading(TVertexLayout layout, TLeafList leafTypes = VantrisLeafTypes);
TReading StructuredReading(bool materialLast = false);

struct TReading {
    // Which walk: the structured walk over the World's chunk tree, or the window programs' flat
    // walk over the chunk headers.
    bool Structured = false;

    // The window programs' walk: the vertex layout the user switched on, and the chunk types
    // skipped whole (Vantris's list, or VantrisClassic's).
    bool Normals = false;
    bool ExtraUV = false;
    TLeafList LeafTypes = VantrisLeafTypes;

    // The structured walk: what the survey decided that the file alone does not say. Triangle
    // records with the material word last (version 3.7) rather than first.
    bool MaterialLast = false;
    // The material numbers some mesh uses, when a survey has read them: a repeated entry of the
    // Material List that no mesh uses gets no MTL entry, so that a list of millions of repeats
    // does not become a file of millions of entries. None: every entry gets one.
    // A bit per material number, from the lowest bit of the first word on.
    std::shared_ptr<const std::vector<std::uint64_t>> MaterialsInMeshes;

    TVertexLayout Layout() const { return LayoutOf(Normals, ExtraUV); }
    // Faces under every listed material (the structured reading), or only under textured ones.
    bool FacesForEveryMaterial() const { return Structured; }
    // Each triangle of a sector written at most once, under the first mesh that holds it (the
    // structured reading), or under every mesh that holds it, as the file lists them.
    bool EachTriangleOnce() const { return Structured; }

private:
    TReading() = default;
    friend TReading WindowReading(TVertexLayout layout, TLeafList leafTypes);
    friend TReading StructuredReading(bool materialLast);
};

}  // namespace vantris
