#include "reading/Survey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "handlers/MeshMembership.h"
#include "handlers/SectorGeometry.h"
#include "stream/SourceReader.h"
#include "reading/StructuredWalk.h"
#include "reading/WorldFormat.h"
#include "reading/WorldTracker.h"

namespace vantris {

namespace {

// The survey's reads are a few words per chunk, most of them far apart.
constexpr std::size_t SurveyBlockSize = TSourceReader::SmallestBlock;

void RecordSector(TLevelContents& contents, TLayoutFits& layouts, TSurveyedSector sector) {
    sector.Number = static_cast<std::int64_t>(++contents.Sectors);
    sector.Fits = LayoutsFittingSector(sector.Size, sector.Vertices, sector.Triangles);
    sector.FitBefore = layouts.FittingLayouts;
    if (sector.Vertices == 0) {
        ++contents.SectorsWithoutVertices;
    } else {
        if (sector.Vertices > 0) contents.Vertices += static_cast<std::uint64_t>(sector.Vertices);
        if (sector.Vertices > 0 && sector.Triangles > 0)
            contents.Triangles += static_cast<std::uint64_t>(sector.Triangles);
    }
    if (sector.Fits == NoLayouts && !layouts.FirstUnfit) layouts.FirstUnfit = sector;
    if ((sector.Fits & layouts.FittingLayouts) == NoLayouts && layouts.FittingLayouts != NoLayouts &&
        !layouts.FirstConflict)
        layouts.FirstConflict = sector;
    for (TVertexLayout layout : AllVertexLayouts) {
        auto& misfit = layouts.FirstMisfit[static_cast<std::size_t>(layout)];
        if (!(sector.Fits & LayoutBit(layout)) && !misfit) misfit = sector;
    }
    layouts.FittingLayouts &= sector.Fits;

    const TSectorFit fit = FitSector(layouts.FlaggedLayout, sector.Size, sector.Vertices, sector.Triangles);
    sector.ReadAs = fit.Layout;
    if (!fit.Layout) {
        if (!layouts.FirstUnreadable) layouts.FirstUnreadable = sector;
        return;
    }
    if (fit.DisagreesWithFlags && ++layouts.FlagDisagreements == 1) layouts.FirstFlagDisagreement = sector;
    if (sector.Vertices > 0) {
        if (!layouts.SectorLayout)
            layouts.SectorLayout = fit.Layout;
        else if (!(*layouts.SectorLayout == *fit.Layout))
            layouts.MixedLayouts = true;
    }
}

// The triangle orders whose values stay in range: material below the material count, corners
// below the sector's vertex count. Read only when the version does not say the order.
struct TOrderEvidence {
    // Both start true and a record can just clear them, so a level where no triangle was weighed
    // ends with both true, which SurveyLevel treats as no evidence.
    bool MaterialFirstFits = true;
    bool MaterialLastFits = true;
};

// The first walk: what the file holds, read a few words at a time.
class TSurveyVisitor : public TWorldVisitor<TSourceReader> {
public:
    TSurveyVisitor(TLevelContents& contents, TLayoutFits& layouts) : Contents(contents), Layouts(layouts) {}

    // Set when the World is entered and its version does not settle the order; SurveyLevel reads
    // it after the walk to know whether Evidence counts.
    bool OrderFromData = false;
    TOrderEvidence Evidence;

    void Enter(const TWalkedChunk& chunk) override {
        ++Contents.Headers;
        World.Enter(chunk);
        if (chunk.Header.Type == ChunkWorld) {
            Contents.Version = World.Stamp;
            if (const auto last = MaterialLastForVersion(World.Version))
                Layouts.MaterialLast = *last;
            else
                OrderFromData = true;
        } else if (RoleOf(chunk) == TChunkRole::ListedMaterial) {
            ++Contents.Materials;
            Textured = false;
        }
    }

    void Leave(const TWalkedChunk& chunk) override {
        World.Leave(chunk);
        if (RoleOf(chunk) == TChunkRole::ListedMaterial) {
            // An explicit mark keeps a Material that closed without a name apart from one the walk
            // did not finish, which EndMaterialList leaves as MaterialNotRead.
            if (!Textured) SetMaterialTexture(World.MaterialNumber, MaterialUntextured);
        } else if (chunk.Header.Type == ChunkMaterialList) {
            EndMaterialList(true);
        }
    }

    void Data(TSourceReader& reader, const TWalkedChunk& chunk) override {
        ++Contents.Headers;
        World.Data(chunk);
        switch (RoleOf(chunk)) {
            case TChunkRole::WorldStruct:
                Contents.WorldStructSize = chunk.Header.Size;
                World.ReadWorldStruct(reader, chunk);
                if (World.Flags) {
                    Contents.WorldFlags = static_cast<std::int32_t>(*World.Flags);
                    Layouts.FlagsNamed = LayoutOf((*World.Flags & WorldFlagNormals) != 0,
                                                  (*World.Flags & WorldFlagTextured2) != 0);
                }
                Contents.WorldFlagsOffset = World.FlagsOffset;
                Layouts.FlaggedLayout = World.FlaggedLayout;
                return;
            case TChunkRole::MaterialListStruct:
                World.ReadMaterialList(reader, chunk);
                Contents.ListedMaterials = static_cast<std::int32_t>(World.Entries.size());
                Contents.MaterialTextures.clear();
                Contents.MaterialCounts = {};
                OwnTextures.clear();
                ListOpen = true;
                return;
            case TChunkRole::SectorStruct:
                return SectorStruct(reader, chunk);
            case TChunkRole::TextureName:
                if (!World.TakeName()) return;
                Textured = true;
                SetMaterialTexture(World.MaterialNumber,
                                   static_cast<std::int32_t>(Contents.TextureNames.size()));
                Contents.TextureNames.push_back(reader.ReadFixedString(
                    static_cast<std::int32_t>(std::min<std::uint32_t>(chunk.Header.Size, 0x7FFFFFFF))));
                return;
            case TChunkRole::SectorBinMesh:
                return BinMesh(reader, chunk);
            default:
                break;
        }
        const std::uint32_t type = chunk.Header.Type;
        if (type == ChunkStruct && chunk.Index == 0 && chunk.ParentType != ChunkPlaneSection &&
            chunk.ParentType != ChunkMaterial && chunk.ParentType != ChunkTexture)
            return CountPlugin(chunk);
        if (type == ChunkStruct || type == ChunkString) return;
        CountPlugin(chunk);
    }

private:
    void SetMaterialTexture(std::int32_t material, std::int32_t texture) {
        // Pairs are added as the Materials are met, and the single forward pass in EndMaterialList
        // depends on their being in entry order. Outside an open list, or before a Material has a
        // number, there is no entry to give a texture to.
        if (ListOpen && material >= 0) OwnTextures.push_back({material, texture});
    }

public:
    // Gives every entry of the list its texture, once the list has ended, or the walk has stopped
    // within it (`whole` false: its repeats are left not read, as the entries after the damage):
    // the list's own entries become the texture numbers, so that a list of millions of repeats is
    // held once, not twice.
    void EndMaterialList(bool whole) {
        if (!ListOpen) return;
        ListOpen = false;
        std::vector<std::int32_t>& textures = World.Entries;
        TLevelContents::TMaterialCounts& counts = Contents.MaterialCounts;
        // Own entries take their Material's texture (Materials fill them in order); a repeat takes
        // the texture of the earlier entry, resolved already. A repeat of the entry just before
        // takes it from a register: a list of such repeats would otherwise wait on each store to
        // load it back.
        std::size_t own = 0;
        std::int32_t previous = MaterialNotRead;
        for (std::size_t i = 0; i < textures.size(); ++i) {
            const std::int32_t entry = textures[i];
            std::int32_t texture;
            if (entry == -1) {
                texture = MaterialNotRead;
                if (own < OwnTextures.size() && static_cast<std::size_t>(OwnTextures[own].first) == i)
                    texture = OwnTextures[own++].second;
            } else if (!whole) {
                texture = MaterialNotRead;
            } else {
                texture = static_cast<std::size_t>(entry) + 1 == i
                              ? previous
                              : textures[static_cast<std::size_t>(entry)];
            }
            textures[i] = texture;
            previous = texture;
            counts.Textured += texture >= 0;
            counts.Untextured += texture == MaterialUntextured;
            counts.NotRead += texture == MaterialNotRead;
        }
        Contents.MaterialTextures = std::move(textures);
        textures.clear();
        OwnTextures.clear();
    }

private:
    void SectorStruct(TSourceReader& reader, const TWalkedChunk& chunk) {
        const TSectorHead head = World.ReadSectorHead(reader, chunk);
        TSurveyedSector sector;
        sector.Offset = chunk.Offset;
        sector.Size = chunk.Header.Size;
        sector.Triangles = head.Triangles;
        sector.Vertices = head.Vertices;
        RecordSector(Contents, Layouts, sector);
        const auto& read = Layouts.FirstUnreadable;
        if (OrderFromData && !(read && read->Offset == sector.Offset) && sector.Vertices > 0 &&
            sector.Triangles > 0)
            WeighOrders(reader, chunk, sector);
    }

    void WeighOrders(TSourceReader& reader, const TWalkedChunk& chunk, const TSurveyedSector& sector) {
        const auto triangles = static_cast<std::uint64_t>(sector.Triangles);
        reader.MoveTo(chunk.End - 8 * triangles);
        const auto materials = static_cast<std::uint32_t>(Contents.ListedMaterials);
        const auto vertices = static_cast<std::uint32_t>(sector.Vertices);
        if (!Evidence.MaterialFirstFits && !Evidence.MaterialLastFits) return;
        // In runs, and so in large blocks: the survey's small block would take a read per 512.
        const auto weigh = [&](const char* record) {
            const std::uint32_t w0 = TSourceReader::WordAt(record), w1 = TSourceReader::WordAt(record + 2),
                                w2 = TSourceReader::WordAt(record + 4),
                                w3 = TSourceReader::WordAt(record + 6);
            if (w0 >= materials || w1 >= vertices || w2 >= vertices || w3 >= vertices)
                Evidence.MaterialFirstFits = false;
            if (w3 >= materials || w0 >= vertices || w1 >= vertices || w2 >= vertices)
                Evidence.MaterialLastFits = false;
        };
        reader.ReadRecords<8>(static_cast<std::size_t>(triangles), weigh, [&] {
            char record[8];
            const std::uint32_t low = reader.ReadUInt32();
            const std::uint32_t high = reader.ReadUInt32();
            std::memcpy(record, &low, 4);
            std::memcpy(record + 4, &high, 4);
            weigh(record);
        });
    }

    void BinMesh(TSourceReader& reader, const TWalkedChunk& chunk) {
        if (chunk.Header.Size < 12)
            RaiseDamage(DamagedChunk(chunk) + " holds only " + std::to_string(chunk.Header.Size) + " bytes");
        const std::int32_t kind = reader.ReadInt32();
        const std::int32_t meshes = reader.ReadInt32();
        reader.ReadInt32();
        ++Contents.BinMeshes;
        if (kind == 0)
            ++Contents.ListBinMeshes;
        else if (kind == 1)
            ++Contents.StripBinMeshes;
        else
            ++Contents.OtherBinMeshes;
        if (meshes < 0) RaiseDamage(DamagedChunk(chunk) + " has a mesh count of " + std::to_string(meshes));
        Contents.Meshes += static_cast<std::uint64_t>(meshes);
        for (std::int32_t m = 0; m < meshes; ++m) {
            if (chunk.End - reader.Position() < 8)
                RaiseDamage(DamagedChunk(chunk) + " holds fewer meshes than its count of " +
                            std::to_string(meshes));
            const std::int32_t indices = reader.ReadInt32();
            const std::int32_t material = reader.ReadInt32();
            if (material >= 0 && material < Contents.ListedMaterials) {
                std::vector<std::uint64_t>& used = Contents.MaterialsInMeshes;
                const auto number = static_cast<std::size_t>(material);
                if (used.size() <= number / 64)
                    used.resize((static_cast<std::size_t>(Contents.ListedMaterials) + 63) / 64);
                used[number / 64] |= std::uint64_t{1} << (number % 64);
            }
            if (indices < 0 || static_cast<std::uint64_t>(indices) * 4 > chunk.End - reader.Position())
                RaiseDamage(DamagedChunk(chunk) + ": mesh " + std::to_string(m + 1) + " lists " +
                            std::to_string(indices) + " indices, more than the chunk holds");
            reader.MoveTo(reader.Position() + 4 * static_cast<std::uint64_t>(indices));
        }
    }

    void CountPlugin(const TWalkedChunk& chunk) {
        const auto [entry, added] = PluginIndex.try_emplace(chunk.Header.Type, Contents.PluginTypes.size());
        if (!added) {
            auto& type = Contents.PluginTypes[entry->second];
            ++type.Count;
            type.Bytes += chunk.Header.Size;
            return;
        }
        // The table of types is capped: a crafted file can hold millions.
        if (Contents.PluginTypes.size() >= MaxListedChunkTypes) {
            PluginIndex.erase(entry);
            ++Contents.UnlistedPluginChunks;
            Contents.UnlistedPluginBytes += chunk.Header.Size;
            return;
        }
        Contents.PluginTypes.push_back({chunk.Header.Type, 1, chunk.Header.Size, chunk.Offset});
    }

    TLevelContents& Contents;
    TLayoutFits& Layouts;
    TWorldTracker World;
    bool Textured = false;  // the latest listed Material took a texture name
    bool ListOpen = false;  // a Material List's entries were read, and its end not yet met
    // The texture of each Material of the open list, by its entry: MaterialUntextured or an index
    // into TextureNames.
    std::vector<std::pair<std::int32_t, std::int32_t>> OwnTextures;
    // From a chunk type to its position in Survey.PluginTypes; the two grow together.
    std::unordered_map<std::uint32_t, std::size_t> PluginIndex;
};

// The second walk, when asked: each sector's triangles against its Bin Mesh, by the conversion's
// own membership rule, to count how many meshes hold each triangle (none, one, or more). A
// triangle found in a second mesh is taken out of the later ones: copies of a triangle listed by
// thousands of meshes cost their file's size, not copies times meshes.
class TFaceCountVisitor : public TWorldVisitor<TSourceReader> {
public:
    TFaceCountVisitor(bool materialLast, TFaceCoverage& faces) : MaterialLast(materialLast), Faces(faces) {}

    void Leave(const TWalkedChunk& chunk) override {
        if (chunk.Header.Type != ChunkAtomicSection) return;
        for (std::uint8_t uses : Uses) {
            if (uses == 0)
                ++Faces.NotWritten;
            else if (uses == 1)
                ++Faces.WrittenOnce;
            else
                ++Faces.InSeveralMeshes;
        }
        Uses.clear();
    }

    void Data(TSourceReader& reader, const TWalkedChunk& chunk) override {
        const TChunkRole role = RoleOf(chunk);
        if (role == TChunkRole::MaterialListStruct)
            Listed = reader.ReadInt32();  // checked by the first walk
        else if (role == TChunkRole::SectorStruct)
            ReadTriangles(reader, chunk);
        else if (role == TChunkRole::SectorBinMesh)
            ReadMeshes(reader);
    }

private:
    void ReadTriangles(TSourceReader& reader, const TWalkedChunk& chunk) {
        const TSectorHead head = TWorldTracker::ReadSectorHead(reader, chunk);
        const std::int32_t triangles = head.Triangles;
        const std::int32_t vertices = head.Vertices;
        Triangles.clear();
        ++Generation;
        if (vertices <= 0 || triangles <= 0) return;
        reader.MoveTo(chunk.End - 8 * static_cast<std::uint64_t>(triangles));
        Triangles.resize(static_cast<std::size_t>(triangles));
        ReadTriangleRecords(reader, Triangles, MaterialLast);
        Uses.assign(Triangles.size(), 0);
    }

    // Makes no checks of its own on the mesh and index counts, because damage found in them by the
    // first walk ends the survey before this one starts.
    void ReadMeshes(TSourceReader& reader) {
        reader.ReadInt32();
        const std::int32_t meshes = reader.ReadInt32();
        reader.ReadInt32();
        for (std::int32_t m = 0; m < meshes; ++m) {
            const std::int32_t indices = reader.ReadInt32();
            const std::int32_t material = reader.ReadInt32();
            Membership.BeginMesh();
            // The indices are read even for a mesh that is then skipped, since the next mesh
            // starts right after them.
            reader.ReadInt32Runs(
                static_cast<std::size_t>(indices),
                [&](const char* values, std::size_t count) { Membership.AddIndices(values, count); });
            // The conversion writes a mesh of a material listed by then: a list after the sectors
            // gives their meshes none.
            if (material < 0 || material >= Listed) continue;
            Membership.ForEachMember(Triangles, Generation, [&](std::uint32_t position) {
                // Being taken out at 2, a triangle is not met again in later meshes, so a single
                // byte per triangle is enough.
                if (++Uses[position] == 2) Membership.TakeOut(position);
            });
        }
    }

    bool MaterialLast;
    TFaceCoverage& Faces;
    std::vector<TSectorTriangle> Triangles;
    std::uint64_t Generation = 0;
    std::vector<std::uint8_t> Uses;  // per triangle of the latest sector: 0, 1, or 2 for more
    std::int32_t Listed = 0;         // entries of the latest Material List the walk has read
    TMeshMembership Membership;
};

void RecordDamage(TLevelContents& contents, const TRunError& error, std::uint64_t at) {
    contents.Damage = error.what();
    contents.DamageOffset = at;
}

}  // namespace

std::vector<TSurveyedTexture> TexturesInUse(const TLevelContents& contents) {
    std::vector<TSurveyedTexture> textures;
    // By texture index first (repeats share their original's), then by name: two Materials may
    // name one texture.
    std::vector<std::size_t> ofIndex(contents.TextureNames.size(), SIZE_MAX);
    std::unordered_map<std::string_view, std::size_t> ofName;
    for (std::size_t material = 0; material < contents.MaterialTextures.size(); ++material) {
        const std::int32_t texture = contents.MaterialTextures[material];
        if (texture < 0) continue;
        std::size_t& entry = ofIndex[static_cast<std::size_t>(texture)];
        if (entry == SIZE_MAX) {
            const std::string& name = contents.TextureNames[static_cast<std::size_t>(texture)];
            const auto [found, added] = ofName.try_emplace(name, textures.size());
            if (added) textures.push_back({name, {}, 0});
            entry = found->second;
        }
        TSurveyedTexture& used = textures[entry];
        if (used.FirstMaterials.size() < MaterialsNamedPerTexture)
            used.FirstMaterials.push_back(static_cast<std::int32_t>(material));
        ++used.MaterialCount;
    }
    return textures;
}

std::uint64_t SectorStructBytes(TVertexLayout layout, std::uint64_t vertices, std::uint64_t triangles) {
    // A vertex takes 24 bytes, 28 with normals, 32 with the extra UV and 36 with both. For 3
    // vertices and 1 triangle the plain layout needs the header plus 72 + 8 bytes. The 64-bit sum
    // cannot overflow for counts that come from 32-bit fields.
    const std::uint64_t perVertex =
        24 + (LayoutHasNormals(layout) ? 4 : 0) + (LayoutHasExtraUV(layout) ? 8 : 0);
    return SectorStructHeaderBytes + vertices * perVertex + 8 * triangles;
}

TLayoutSet LayoutsFittingSector(std::uint32_t size, std::int32_t vertices, std::int32_t triangles) {
    // Without vertices the size cannot tell the layouts apart, so such a sector rules none out and
    // leaves the level's running set as it was.
    if (vertices == 0) return EveryLayout;
    if (vertices < 0 || triangles < 0) return NoLayouts;
    TLayoutSet fits = NoLayouts;
    // The bytes per vertex differ between the layouts, so a sector with vertices fits one of them
    // at most.
    for (TVertexLayout layout : AllVertexLayouts)
        if (SectorStructBytes(layout, static_cast<std::uint64_t>(vertices),
                              static_cast<std::uint64_t>(triangles)) == size)
            fits |= LayoutBit(layout);
    return fits;
}

TLevelSurvey SurveyLevel(const std::string& path, const TSurveyOptions& options) {
    TLevelSurvey survey;
    // A small block: the survey reads a few words per chunk and moves past the rest.
    TSourceReader reader(SurveyBlockSize);
    reader.OpenSource(path);
    reader.AskLengthEveryTime(false);
    survey.Contents.Length = reader.TotalLength();
    TSurveyVisitor visitor(survey.Contents, survey.Layouts);
    try {
        WalkWorld(reader, survey.Contents.Length, visitor);
    } catch (const TRunError& error) {
        RecordDamage(survey.Contents, error, reader.Position());
        visitor.EndMaterialList(false);
        return survey;
    }
    if (visitor.OrderFromData) {
        const TOrderEvidence& evidence = visitor.Evidence;
        survey.Layouts.MaterialLast = evidence.MaterialLastFits && !evidence.MaterialFirstFits;
        survey.Layouts.OrderSource = evidence.MaterialLastFits != evidence.MaterialFirstFits
                                         ? TOrderSource::Data
                                         : TOrderSource::Default;
    }
    if (!options.CountFaces || survey.Layouts.FirstUnreadable) return survey;
    TSourceReader faceReader;
    faceReader.OpenSource(path);
    TFaceCountVisitor faces(survey.Layouts.MaterialLast, survey.Faces);
    try {
        WalkWorld(faceReader, survey.Contents.Length, faces);
        survey.Faces.Counted = true;
    } catch (const TRunError& error) {
        // The file changed between the walks.
        RecordDamage(survey.Contents, error, faceReader.Position());
    }
    return survey;
}

}  // namespace vantris
