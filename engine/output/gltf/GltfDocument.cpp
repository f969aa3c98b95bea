/*
 * Writes the glTF JSON in one forward pass over the records. Entries refer to each other by
 * number, yet almost no number is stored: each array's writer walks the sectors in the same order,
 * asks LayoutOf what each sector adds, and counts along. The writers for meshes, accessors, buffer
 * views and images must therefore agree on what is counted and what is skipped, or references
 * point at the wrong entry. The material twins are the exception: the constructor finds them
 * first, because the meshes name them before the materials are written.
 */
#include "output/gltf/GltfDocument.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "output/gltf/GltfJson.h"

namespace vantris::gltf {

namespace {

// glTF's numbers for what an accessor's values are, what a buffer view holds and how a primitive
// is drawn.
enum class TComponentType { UnsignedShort = 5123, UnsignedInt = 5125, Float = 5126 };
// None is not a glTF number: WriteBufferView leaves the key out for it, as for image bytes, which
// are neither vertices nor indices.
enum class TTarget { None = 0, ArrayBuffer = 34962, ElementArrayBuffer = 34963 };
enum class TMode { Points = 0 };  // triangles, the default, is left out

// Needed in two places that must match: each unlit material carries it, and glTF wants it listed
// in extensionsUsed as well.
constexpr std::string_view UnlitExtension = "KHR_materials_unlit";

// A vertex attribute, in the order a sector's vertices hold them in the buffer.
struct TAttribute {
    const char* Name;
    // Must equal component size times component count, as WriteBufferViews steps through the
    // buffer by it: 8 for a colour is 4 channels of 2 bytes.
    std::uint64_t BytesPerVertex;
    TComponentType ComponentType;
    const char* Type;
    // Integers are read as fractions of their full range, so 65535 in a colour channel means 1.0.
    bool Normalized;
};
// WriteAccessors recognises the positions by this object's address, so a layout must point at it
// and not at a copy.
constexpr TAttribute Position{"POSITION", 12, TComponentType::Float, "VEC3", false};
constexpr TAttribute Normal{"NORMAL", 12, TComponentType::Float, "VEC3", false};
constexpr TAttribute TexCoord0{"TEXCOORD_0", 8, TComponentType::Float, "VEC2", false};
constexpr TAttribute TexCoord1{"TEXCOORD_1", 8, TComponentType::Float, "VEC2", false};
constexpr TAttribute Colour{"COLOR_0", 8, TComponentType::UnsignedShort, "VEC4", true};

// What a sector adds to the document: a buffer view and an accessor per attribute, one view for
// all its primitives' indices, and an accessor for each primitive that has some.
struct TSectorLayout {
    // One slot for each attribute defined above; LayoutOf adds without a bounds check, so a sixth
    // attribute needs a longer array.
    const TAttribute* Attributes[5] = {};
    std::size_t AttributeCount = 0;
    std::uint64_t IndexBytes = 0;  // of the index view; 0: none
    // Primitives with at least one index; one without is drawn as points and takes no accessor.
    std::size_t IndexedPrimitives = 0;
    std::span<const TPrimitiveRecord> Primitives;

    // Views and accessors run at different rates, so they are counted apart: three attributes and
    // three indexed primitives make 4 views but 6 accessors.
    std::size_t Views() const { return AttributeCount + (IndexBytes > 0 ? 1 : 0); }
    std::size_t Accessors() const { return AttributeCount + IndexedPrimitives; }
};

// Cheap enough to be worked out anew by each array's writer, which keeps their counts alike. The
// sector's primitives must lie within `all`.
TSectorLayout LayoutOf(const TSectorRecord& sector, std::span<const TPrimitiveRecord> all) {
    TSectorLayout layout;
    const auto add = [&](const TAttribute& attribute) {
        layout.Attributes[layout.AttributeCount++] = &attribute;
    };
    // This order is a contract with the buffer: WriteBufferViews places each attribute right after
    // the one before it, so changing it would make accessors read other attributes' bytes.
    add(Position);
    if (sector.Normals) add(Normal);
    if (sector.TexCoordSets >= 1) add(TexCoord0);
    if (sector.TexCoordSets >= 2) add(TexCoord1);
    if (sector.Colours) add(Colour);
    layout.Primitives = all.subspan(sector.FirstPrimitive, sector.PrimitiveCount);
    const std::uint64_t indexBytes = sector.WideIndices ? 4 : 2;
    // Starting from the sector's own offset leaves IndexBytes at 0, and so no index view, when no
    // primitive has indices.
    std::uint64_t indexEnd = sector.IndexOffset;
    for (const TPrimitiveRecord& primitive : layout.Primitives) {
        // The furthest end is taken, not a sum, so the view also spans gaps between primitives.
        // With 2-byte indices from 1000, 6 of them at 1000 and 3 at 1012 end at 1018, giving 18
        // bytes.
        indexEnd = std::max(indexEnd, primitive.IndexOffset + indexBytes * primitive.IndexCount);
        layout.IndexedPrimitives += primitive.IndexCount > 0 ? 1 : 0;
    }
    layout.IndexBytes = indexEnd - sector.IndexOffset;
    return layout;
}

std::string SectorName(const TSectorRecord& sector) { return "sector " + std::to_string(sector.Number); }

// The small writers, one per glTF object.

void WriteAsset(TJsonWriter& json, std::string_view generator) {
    json.BeginObject();
    json.Key("version").String("2.0");
    json.Key("generator").String(generator);
    json.EndObject();
}

void WriteScene(TJsonWriter& json, std::size_t nodes) {
    json.BeginObject();
    json.Key("name").String("World");
    json.Key("nodes").BeginArray();
    // All nodes are roots, since none has children; their numbers follow the sectors' order.
    for (std::size_t n = 0; n < nodes; ++n) json.Number(n);
    json.EndArray();
    json.EndObject();
}

// No transform is written, which glTF reads as identity, so the positions are used just as the
// buffer holds them.
void WriteNode(TJsonWriter& json, std::string_view name, std::size_t mesh) {
    json.BeginObject();
    json.Key("name").String(name);
    json.Key("mesh").Number(mesh);
    json.EndObject();
}

struct TAccessor {
    std::size_t View = 0;
    std::uint64_t ByteOffset = 0;  // within the view; 0 is left out
    TComponentType ComponentType = TComponentType::Float;
    bool Normalized = false;
    std::uint64_t Count = 0;
    const char* Type = "SCALAR";
    const float* Min = nullptr;  // of each component, with Max; null: left out
    const float* Max = nullptr;
    // Length of both Min and Max; read only when Min is set.
    int Components = 0;
};

void WriteAccessor(TJsonWriter& json, const TAccessor& accessor) {
    json.BeginObject();
    json.Key("bufferView").Number(accessor.View);
    if (accessor.ByteOffset != 0) json.Key("byteOffset").Number(accessor.ByteOffset);
    json.Key("componentType").Number(accessor.ComponentType);
    if (accessor.Normalized) json.Key("normalized").Bool(true);
    json.Key("count").Number(accessor.Count);
    json.Key("type").String(accessor.Type);
    // Only Min is tested, so whoever sets it must set Max and Components too.
    if (accessor.Min) {
        json.Key("min").BeginArray();
        for (int c = 0; c < accessor.Components; ++c) json.Float(accessor.Min[c]);
        json.EndArray();
        json.Key("max").BeginArray();
        for (int c = 0; c < accessor.Components; ++c) json.Float(accessor.Max[c]);
        json.EndArray();
    }
    json.EndObject();
}

void WriteBufferView(TJsonWriter& json, std::uint64_t offset, std::uint64_t length, TTarget target) {
    json.BeginObject();
    // The document has a single buffer, so its number is fixed.
    json.Key("buffer").Number(0);
    json.Key("byteOffset").Number(offset);
    json.Key("byteLength").Number(length);
    if (target != TTarget::None) json.Key("target").Number(target);
    json.EndObject();
}

void WriteBuffer(TJsonWriter& json, std::uint64_t length, const std::optional<std::string>& uri) {
    json.BeginObject();
    json.Key("byteLength").Number(length);
    if (uri) json.Key("uri").String(*uri);
    json.EndObject();
}

// The sector's attributes from accessor `first` on; without `indices`, its vertices alone, as
// points.
void WritePrimitive(TJsonWriter& json, const TSectorLayout& layout, std::size_t first,
                    std::optional<std::size_t> material, std::optional<std::size_t> indices) {
    json.BeginObject();
    json.Key("attributes").BeginObject();
    // WriteAccessors numbers a sector's attributes consecutively in layout order, so with `first`
    // 5 the second attribute is accessor 6. The sector's primitives all name these same accessors.
    for (std::size_t a = 0; a < layout.AttributeCount; ++a)
        json.Key(layout.Attributes[a]->Name).Number(first + a);
    json.EndObject();
    if (!indices) {
        json.Key("mode").Number(TMode::Points);
    } else {
        if (material) json.Key("material").Number(*material);
        json.Key("indices").Number(*indices);
    }
    json.EndObject();
}

// A negative `texture` means none.
void WriteMaterial(TJsonWriter& json, std::string_view name, const TGltfMaterial& material,
                   std::int64_t texture, TAlphaMode alphaMode, bool unlit) {
    json.BeginObject();
    json.Key("name").String(name);
    json.Key("pbrMetallicRoughness").BeginObject();
    json.Key("baseColorFactor").BeginArray();
    for (const float channel : BaseColourFactor(material)) json.Float(channel);
    json.EndArray();
    if (texture >= 0) {
        json.Key("baseColorTexture").BeginObject();
        json.Key("index").Number(static_cast<std::uint64_t>(texture));
        json.EndObject();
    }
    // Has to be written out, because glTF takes a missing factor as 1, fully metallic.
    json.Key("metallicFactor").Number(0);
    json.EndObject();
    if (alphaMode != TAlphaMode::Opaque) json.Key("alphaMode").String(NameOf(alphaMode));
    if (unlit) {
        json.Key("extensions").BeginObject();
        // The extension has no settings; the presence of its empty object is what turns lighting
        // off.
        json.Key(UnlitExtension).BeginObject();
        json.EndObject();
        json.EndObject();
    }
    json.Key("doubleSided").Bool(true);
    json.EndObject();
}

void WriteTexture(TJsonWriter& json, std::size_t sampler, std::size_t image) {
    json.BeginObject();
    json.Key("sampler").Number(sampler);
    json.Key("source").Number(image);
    json.EndObject();
}

// `view`: of the embedded bytes; an image without them is named by URI.
void WriteImage(TJsonWriter& json, const TImageRecord& image, std::size_t view, std::string_view extension) {
    json.BeginObject();
    json.Key("name").String(image.StandIn ? image.TextureName + " (image not found)" : image.TextureName);
    // The same test decides in WriteImages whether a view number is used up and in
    // WriteBufferViews whether a view is written; all three must change together.
    if (image.Length > 0) {
        json.Key("bufferView").Number(view);
        json.Key("mimeType").String(image.Jpeg ? "image/jpeg" : "image/png");
    } else {
        // A dictionary's image is named by its file name as it stands, another by texture name
        // plus extension. Either is percent-encoded, while the name above stays readable.
        json.Key("uri").String(
            UriOf(image.FromDictionary ? image.FileName : image.TextureName + std::string(extension)));
    }
    json.EndObject();
}

// A setting of None is left out: the viewer then picks the filter itself, and an absent wrap mode
// means repeat.
void WriteSampler(TJsonWriter& json, const TSampler& sampler) {
    json.BeginObject();
    if (sampler.Mag != TFilter::None) json.Key("magFilter").Number(sampler.Mag);
    if (sampler.Min != TFilter::None) json.Key("minFilter").Number(sampler.Min);
    if (sampler.WrapS != TWrap::None) json.Key("wrapS").Number(sampler.WrapS);
    if (sampler.WrapT != TWrap::None) json.Key("wrapT").Number(sampler.WrapT);
    json.EndObject();
}

// The document, array by array in the order it is written; each array numbers its entries as
// the ones before it were numbered, sector by sector.
class TDocument {
public:
    // FindTwins reads Textures, so it runs in the body, after the members are built.
    TDocument(std::string& out, const TDocumentParts& parts)
        : Json(out), Parts(parts), Textures(TexturesOf(parts.Materials, parts.Images, parts.ImageOf)) {
        FindTwins();
    }

    void Write() {
        Json.BeginObject();
        Json.Key("asset");
        WriteAsset(Json, Parts.Generator);
        // Listed only when some material will carry it.
        if (Parts.Unlit && !Parts.Materials.empty()) {
            Json.Key("extensionsUsed").BeginArray();
            Json.String(UnlitExtension);
            Json.EndArray();
        }
        Json.Key("scene").Number(0);
        Json.Key("scenes").BeginArray();
        WriteScene(Json, Parts.Sectors.size());
        Json.EndArray();
        // Each sector gives a node, a mesh, and at least its positions' accessor and view.
        const bool anySector = !Parts.Sectors.empty();
        if (anySector) {
            WriteNodes();
            WriteMeshes();
        }
        if (!Parts.Materials.empty()) WriteMaterials();
        if (!Textures.Textures.empty()) {
            Json.Key("textures").BeginArray();
            // The pair holds the image first, while WriteTexture takes the sampler first.
            for (const auto& [image, sampler] : Textures.Textures) WriteTexture(Json, sampler, image);
            Json.EndArray();
            WriteImages();
            Json.Key("samplers").BeginArray();
            for (const TSampler& sampler : Textures.Samplers) WriteSampler(Json, sampler);
            Json.EndArray();
        }
        if (anySector) WriteAccessors();
        // Either source alone is enough to fill the array; glTF allows no empty one, so otherwise
        // the key is left out.
        if (anySector || EmbeddedImages() > 0) WriteBufferViews();
        // glTF requires a buffer of at least one byte, so an empty one is not mentioned.
        if (Parts.BufferBytes > 0) {
            Json.Key("buffers").BeginArray();
            WriteBuffer(Json, Parts.BufferBytes,
                        Parts.NamesBuffer ? std::optional(UriOf(Parts.BufferName)) : std::nullopt);
            Json.EndArray();
        }
        Json.EndObject();
    }

private:
    // A textured material on a sector without texture coordinates takes a twin without the
    // texture, numbered after the world's materials.
    void FindTwins() {
        const std::size_t materials = Parts.Materials.size();
        TwinOf.assign(materials, -1);
        for (const TSectorRecord& sector : Parts.Sectors) {
            if (sector.TexCoordSets > 0) continue;
            for (const TPrimitiveRecord& primitive :
                 Parts.Primitives.subspan(sector.FirstPrimitive, sector.PrimitiveCount)) {
                // Points have material -1, and a number past the world's list has no entry in
                // TwinOf to look up.
                if (primitive.Material < 0 || static_cast<std::size_t>(primitive.Material) >= materials)
                    continue;
                const auto m = static_cast<std::size_t>(primitive.Material);
                // An untextured material can be used as it is, and a material has one twin however
                // many sectors need it.
                if (Textures.TextureOf[m] < 0 || TwinOf[m] >= 0) continue;
                // Taken before the push, so the size is the twin's own index: with 10 materials
                // the first twin is number 10, the next 11.
                TwinOf[m] = static_cast<std::int64_t>(materials + TwinSources.size());
                TwinSources.push_back(m);
            }
        }
    }

    std::size_t EmbeddedImages() const {
        return static_cast<std::size_t>(
            std::count_if(Parts.Images.begin(), Parts.Images.end(),
                          [](const TImageRecord& image) { return image.Length > 0; }));
    }

    void WriteNodes() {
        Json.Key("nodes").BeginArray();
        // Sector s has mesh s, since WriteMeshes writes one mesh per sector in the same order.
        for (std::size_t s = 0; s < Parts.Sectors.size(); ++s)
            WriteNode(Json, SectorName(Parts.Sectors[s]), s);
        Json.EndArray();
    }

    void WriteMeshes() {
        Json.Key("meshes").BeginArray();
        // Number of the current sector's first accessor. A sector with 3 attributes and 2 indexed
        // primitives, starting at 0, uses 0 to 2 for attributes and 3 and 4 for indices; the next
        // starts at 5.
        std::size_t accessor = 0;
        for (const TSectorRecord& sector : Parts.Sectors) {
            const TSectorLayout layout = LayoutOf(sector, Parts.Primitives);
            Json.BeginObject();
            Json.Key("name").String(SectorName(sector));
            Json.Key("primitives").BeginArray();
            std::size_t indices = accessor + layout.AttributeCount;
            for (const TPrimitiveRecord& primitive : layout.Primitives) {
                // Points must not advance `indices`, as WriteAccessors writes nothing for them.
                if (primitive.IndexCount == 0)
                    WritePrimitive(Json, layout, accessor, std::nullopt, std::nullopt);
                else
                    WritePrimitive(Json, layout, accessor, MaterialOf(sector, primitive), indices++);
            }
            Json.EndArray();
            Json.EndObject();
            accessor += layout.Accessors();
        }
        Json.EndArray();
    }

    // The material a primitive names: none beyond the world's list, the twin where the sector has
    // no texture coordinates.
    std::optional<std::size_t> MaterialOf(const TSectorRecord& sector,
                                          const TPrimitiveRecord& primitive) const {
        if (primitive.Material < 0 || static_cast<std::size_t>(primitive.Material) >= Parts.Materials.size())
            return std::nullopt;
        const auto m = static_cast<std::size_t>(primitive.Material);
        // An untextured material has no twin, so it keeps its own number even in a sector without
        // texture coordinates.
        return sector.TexCoordSets == 0 && TwinOf[m] >= 0 ? static_cast<std::size_t>(TwinOf[m]) : m;
    }

    // Materials: named after their texture; the material colour as the base colour factor; not
    // metallic; opaque unless it or a dictionary's image has alpha; drawn from both sides, as the
    // world says nothing of the side a triangle faces. Their twins follow.
    void WriteMaterials() {
        const std::size_t materials = Parts.Materials.size();
        Json.Key("materials").BeginArray();
        // Numbers past the world's materials are the twins, in the order FindTwins numbered them.
        for (std::size_t i = 0; i < materials + TwinSources.size(); ++i) {
            const bool twin = i >= materials;
            const std::size_t m = twin ? TwinSources[i - materials] : i;
            const TGltfMaterial& material = Parts.Materials[m];
            std::string name =
                material.TextureName.empty() ? "material " + std::to_string(m) : material.TextureName;
            if (twin) name += " (no texture coordinates)";
            const std::int64_t texture = twin ? -1 : Textures.TextureOf[m];
            // ImageOf is consulted only for a material with a texture. A twin counts as opaque
            // here, so its alpha mode depends on the colour alone.
            const textures::TAlphaKind imageAlpha =
                texture >= 0 ? Parts.Images[Parts.ImageOf[m]].Alpha : textures::TAlphaKind::Opaque;
            WriteMaterial(Json, name, material, texture, AlphaModeOf(material.Colour[3], imageAlpha),
                          Parts.Unlit);
        }
        Json.EndArray();
    }

    // Embedded images' views follow the sectors' views.
    void WriteImages() {
        Json.Key("images").BeginArray();
        // The embedded images' views begin after all the sectors' views, the order
        // WriteBufferViews keeps.
        std::size_t view = SectorViews();
        for (const TImageRecord& image : Parts.Images) {
            WriteImage(Json, image, view, Parts.ImageExtension);
            // Images named by URI still take an image number, but no view.
            view += image.Length > 0 ? 1 : 0;
        }
        Json.EndArray();
    }

    std::size_t SectorViews() const {
        std::size_t views = 0;
        for (const TSectorRecord& sector : Parts.Sectors) views += LayoutOf(sector, Parts.Primitives).Views();
        return views;
    }

    // A sector's attributes, then its primitives' indices, each at its offset in the sector's
    // index view.
    void WriteAccessors() {
        Json.Key("accessors").BeginArray();
        std::size_t view = 0;
        for (const TSectorRecord& sector : Parts.Sectors) {
            const TSectorLayout layout = LayoutOf(sector, Parts.Primitives);
            for (std::size_t a = 0; a < layout.AttributeCount; ++a) {
                const TAttribute& attribute = *layout.Attributes[a];
                TAccessor accessor;
                // Each attribute has a view to itself, so its accessor starts at offset 0 within
                // it.
                accessor.View = view++;
                accessor.ComponentType = attribute.ComponentType;
                accessor.Normalized = attribute.Normalized;
                accessor.Count = sector.VertexCount;
                accessor.Type = attribute.Type;
                if (&attribute == &Position) {
                    // The bounds the format requires.
                    accessor.Min = sector.Min;
                    accessor.Max = sector.Max;
                    accessor.Components = 3;
                }
                WriteAccessor(Json, accessor);
            }
            for (const TPrimitiveRecord& primitive : layout.Primitives) {
                // Skipped here as in WriteMeshes, which gives such a primitive no accessor number.
                if (primitive.IndexCount == 0) continue;
                TAccessor accessor;
                accessor.View = view;
                // The record's offset counts from the start of the buffer, the accessor's from the
                // start of the view: 1012 in a view at 1000 becomes 12.
                accessor.ByteOffset = primitive.IndexOffset - sector.IndexOffset;
                accessor.ComponentType =
                    sector.WideIndices ? TComponentType::UnsignedInt : TComponentType::UnsignedShort;
                accessor.Count = primitive.IndexCount;
                WriteAccessor(Json, accessor);
            }
            // The index accessors above share one view, so it is passed only now, and only if the
            // sector has one.
            view += layout.IndexBytes > 0 ? 1 : 0;
        }
        Json.EndArray();
    }

    void WriteBufferViews() {
        Json.Key("bufferViews").BeginArray();
        for (const TSectorRecord& sector : Parts.Sectors) {
            const TSectorLayout layout = LayoutOf(sector, Parts.Primitives);
            // Attributes lie back to back. For 100 vertices with normals and one texture set,
            // positions start at 0, normals at 1200 and texture coordinates at 2400, counted from
            // VertexOffset.
            std::uint64_t at = sector.VertexOffset;
            for (std::size_t a = 0; a < layout.AttributeCount; ++a) {
                const std::uint64_t length = layout.Attributes[a]->BytesPerVertex * sector.VertexCount;
                WriteBufferView(Json, at, length, TTarget::ArrayBuffer);
                at += length;
            }
            if (layout.IndexBytes > 0)
                WriteBufferView(Json, sector.IndexOffset, layout.IndexBytes, TTarget::ElementArrayBuffer);
        }
        // Must stay after the sectors and in the order of Parts.Images, as WriteImages counts on
        // both.
        for (const TImageRecord& image : Parts.Images)
            if (image.Length > 0) WriteBufferView(Json, image.Offset, image.Length, TTarget::None);
        Json.EndArray();
    }

    TJsonWriter Json;
    // Held by reference, so the parts must outlive this object.
    const TDocumentParts& Parts;
    const TTextureTable Textures;
    // By material: the number of its twin, or -1 for none.
    std::vector<std::int64_t> TwinOf;
    // By twin, in order of their numbers: the material each was made from.
    std::vector<std::size_t> TwinSources;
};

}  // namespace

// The writer lives only for this call, so holding `parts` by reference is enough.
void WriteDocument(std::string& out, const TDocumentParts& parts) { TDocument(out, parts).Write(); }

}  // namespace vantris::gltf
