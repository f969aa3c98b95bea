#include "reading/Survey.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "handlers/BinMeshFaces.h"
#include "reading/WindowWalk.h"
#include "handlers/MeshMembership.h"
#include "handlers/SectorGeometry.h"
#include "stream/SourceReader.h"
#include "platform/FileSystem.h"
#include "reading/StructuredWalk.h"
#include "reading/WorldFormat.h"

namespace vantris {

namespace {

// Reads the few words the survey needs straight from the file through a small window that is
// refilled at each far move, so that skipping a sector's payload reads none of it. Positions,
// limits and messages are those of TSourceReader.
class TSurveyReader {
public:
    explicit TSurveyReader(const std::string& path) {
        // Opened as the run opens its source, so both fail alike.
        platform::TFileStatus status;
        Handle = platform::OpenForReading(path, status);
        FileLength = status.Length;
    }
    ~TSurveyReader() { platform::CloseQuietly(Handle); }
    TSurveyReader(const TSurveyReader&) = delete;
    TSurveyReader& operator=(const TSurveyReader&) = delete;

    std::uint64_t Length() const { return FileLength; }
    std::uint64_t Position() const { return At; }
    void MoveTo(std::uint64_t position) {
        if (position >= MaxSeekPosition) RaiseSeekTooFar();
        At = position;
    }
    std::uint32_t ReadUInt32() {
        std::uint32_t value;
        Read(&value, 4);
        return value;
    }
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    // Count bytes with every zero byte left out, as the conversion takes a texture name.
    std::string ReadFixedString(std::int32_t count) {
        std::string text;
        if (count <= 0) return text;
        if (At + static_cast<std::uint64_t>(count) > FileLength) RaiseReadBeyondEnd();
        for (auto left = static_cast<std::uint64_t>(count); left > 0;) {
            if (At < WindowStart || At >= WindowStart + WindowLength) Fill();
            const std::size_t offset = At - WindowStart;
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, WindowLength - offset));
            for (std::size_t i = 0; i < take; ++i)
                if (Window[offset + i] != '\0') text.push_back(Window[offset + i]);
            At += take;
            left -= take;
        }
        return text;
    }

private:
    void Read(void* destination, std::size_t count) {
        if (At + count > FileLength) RaiseReadBeyondEnd();
        if (At < WindowStart || At + count > WindowStart + WindowLength) Fill();
        if (At + count > WindowStart + WindowLength) RaiseReadBeyondEnd();  // the file shrank
        std::memcpy(destination, Window + (At - WindowStart), count);
        At += count;
    }
    void Fill() {
        WindowLength = platform::ReadAt(Handle, Window, sizeof Window, At);
        WindowStart = At;
    }

    platform::TFileHandle Handle = platform::NoFile;
    std::uint64_t FileLength = 0;
    std::uint64_t At = 0;
    char Window[4096];
    std::uint64_t WindowStart = 0;
    std::size_t WindowLength = 0;
};

void RecordSector(TLevelSurvey& survey, TSurveyedSector sector) {
    sector.Number = static_cast<std::int64_t>(++survey.Sectors);
    sector.Fits = LayoutsFittingSector(sector.Size, sector.Vertices, sector.Triangles);
    sector.FitBefore = survey.FittingLayouts;
    if (sector.Vertices == 0) {
        ++survey.SectorsWithoutVertices;
    } else {
        if (sector.Vertices > 0) survey.Vertices += static_cast<std::uint64_t>(sector.Vertices);
        if (sector.Vertices > 0 && sector.Triangles > 0)
            survey.Triangles += static_cast<std::uint64_t>(sector.Triangles);
    }
    if (sector.Fits == NoLayouts && !survey.FirstUnfit) survey.FirstUnfit = sector;
    if ((sector.Fits & survey.FittingLayouts) == NoLayouts && survey.FittingLayouts != NoLayouts &&
        !survey.FirstConflict)
        survey.FirstConflict = sector;
    for (TVertexLayout layout : AllVertexLayouts) {
        auto& misfit = survey.FirstMisfit[static_cast<std::size_t>(layout)];
        if (!(sector.Fits & LayoutBit(layout)) && !misfit) misfit = sector;
    }
    survey.FittingLayouts &= sector.Fits;

    const TSectorFit fit = FitSector(survey.FlaggedLayout, sector.Size, sector.Vertices, sector.Triangles);
    sector.ReadAs = fit.Layout;
    if (!fit.Layout) {
        if (!survey.FirstUnreadable) survey.FirstUnreadable = sector;
        return;
    }
    if (fit.DisagreesWithFlags && ++survey.FlagDisagreements == 1) survey.FirstFlagDisagreement = sector;
    if (sector.Vertices > 0) {
        if (!survey.SectorLayout)
            survey.SectorLayout = fit.Layout;
        else if (!(*survey.SectorLayout == *fit.Layout))
            survey.MixedLayouts = true;
    }
}

// The triangle orders whose values stay in range: material below the material count, corners
// below the sector's vertex count. Read only when the version does not say the order.
struct TOrderEvidence {
    bool MaterialFirstFits = true;
    bool MaterialLastFits = true;
};

// The first walk: what the file holds, read a few words at a time.
class TSurveyVisitor : public TWorldVisitor<TSurveyReader> {
public:
    explicit TSurveyVisitor(TLevelSurvey& survey) : Survey(survey) {}

    bool OrderFromData = false;
    TOrderEvidence Evidence;

    void Enter(const TWalkedChunk& chunk) override {
        ++Survey.Headers;
        switch (chunk.Header.Type) {
            case ChunkWorld:
                Survey.Version = chunk.Header.Version;
                Version = VersionOfStamp(chunk.Header.Version);
                if (const auto last = MaterialLastForVersion(Version)) {
                    Survey.MaterialLast = *last;
                } else {
                    OrderFromData = true;
                }
                break;
            case ChunkMaterial:
                if (chunk.ParentType == ChunkMaterialList) EnterMaterial(chunk);
                break;
            case ChunkAtomicSection:
                AtomicAt = chunk.Offset;
                break;
            default:
                break;
        }
        if (chunk.ParentType == ChunkAtomicSection && chunk.Index == 0) SectorMissing(chunk);
    }

    void Leave(const TWalkedChunk& chunk) override {
        if (chunk.Header.Type == ChunkMaterial && chunk.ParentType == ChunkMaterialList) {
            if (!Textured) Survey.Untextured.push_back(MaterialNumber);
        } else if (chunk.Header.Type == ChunkMaterialList) {
            LeaveMaterialList(chunk);
        } else if (chunk.Header.Type == ChunkAtomicSection && chunk.Children == 0) {
            SectorMissing(chunk);
        }
    }

    void Data(TSurveyReader& reader, const TWalkedChunk& chunk) override {
        ++Survey.Headers;
        const std::uint32_t type = chunk.Header.Type;
        if (chunk.ParentType == ChunkAtomicSection && chunk.Index == 0) SectorMissing(chunk);
        if (type == ChunkStruct && chunk.Index == 0) {
            if (chunk.ParentType == ChunkWorld) return WorldStruct(reader, chunk);
            if (chunk.ParentType == ChunkMaterialList) return MaterialListStruct(reader, chunk);
            if (chunk.ParentType == ChunkAtomicSection) return SectorStruct(reader, chunk);
            if (chunk.ParentType != ChunkPlaneSection && chunk.ParentType != ChunkMaterial &&
                chunk.ParentType != ChunkTexture)
                CountPlugin(chunk);
            return;
        }
        if (type == ChunkString && chunk.ParentType == ChunkTexture &&
            chunk.GrandparentType == ChunkMaterial) {
            if (!TakingName) return;
            TakingName = false;
            Textured = true;
            Survey.Textures.push_back(
                {MaterialNumber, reader.ReadFixedString(static_cast<std::int32_t>(
                                     std::min<std::uint32_t>(chunk.Header.Size, 0x7FFFFFFF)))});
            return;
        }
        if (type == ChunkBinMesh && chunk.ParentType == ChunkExtension &&
            chunk.GrandparentType == ChunkAtomicSection)
            return BinMesh(reader, chunk);
        if (type == ChunkStruct || type == ChunkString) return;
        CountPlugin(chunk);
    }

private:
    void WorldStruct(TSurveyReader& reader, const TWalkedChunk& chunk) {
        Survey.WorldStructSize = chunk.Header.Size;
        const auto offset = WorldFlagsOffsetForSize(chunk.Header.Size);
        if (!offset) return;
        reader.MoveTo(chunk.Payload() + *offset);
        const std::uint32_t flags = reader.ReadUInt32();
        Survey.WorldFlags = static_cast<std::int32_t>(flags);
        Survey.WorldFlagsOffset = chunk.Payload() + *offset;
        Survey.FlaggedLayout = LayoutOfWorldFlags(flags, Version);
    }

    void MaterialListStruct(TSurveyReader& reader, const TWalkedChunk& chunk) {
        if (chunk.Header.Size < 4) RaiseDamage(Where(chunk) + " holds no material count");
        const std::int32_t count = reader.ReadInt32();
        // Counts are checked against the bytes there before anything is reserved.
        if (count < 0 || static_cast<std::uint64_t>(count) > (chunk.Header.Size - 4) / 4)
            RaiseDamage(Where(chunk) + " lists " + std::to_string(count) + " materials, but holds room for " +
                        std::to_string((chunk.Header.Size - 4) / 4));
        Survey.ListedMaterials = count;
        Entries.resize(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t entry = reader.ReadInt32();
            if (entry != -1 && (entry < 0 || entry >= i))
                RaiseDamage(Where(chunk) + ": material " + std::to_string(i) + " repeats material " +
                            std::to_string(entry) + ", which is not an earlier one");
            Entries[static_cast<std::size_t>(i)] = entry;
        }
        NextEntry = 0;
    }

    void EnterMaterial(const TWalkedChunk& chunk) {
        ++Survey.Materials;
        while (NextEntry < Entries.size() && Entries[NextEntry] != -1) ++NextEntry;
        if (NextEntry >= Entries.size())
            RaiseDamage("damaged: the Material at byte " + std::to_string(chunk.Offset) +
                        " is one more than its Material List lists");
        MaterialNumber = static_cast<std::int32_t>(NextEntry++);
        TakingName = true;
        Textured = false;
    }

    void LeaveMaterialList(const TWalkedChunk& chunk) {
        for (std::size_t i = NextEntry; i < Entries.size(); ++i)
            if (Entries[i] == -1)
                RaiseDamage("damaged: the Material List at byte " + std::to_string(chunk.Offset) + " lists " +
                            std::to_string(Entries.size()) + " materials, but material " + std::to_string(i) +
                            " has no Material chunk");
        // A repeated material takes the texture of the one it repeats.
        for (std::size_t i = 0; i < Entries.size(); ++i) {
            if (Entries[i] == -1) continue;
            const auto original = Entries[i];
            const auto textured =
                std::find_if(Survey.Textures.begin(), Survey.Textures.end(),
                             [&](const TSurveyedTexture& t) { return t.Material == original; });
            if (textured != Survey.Textures.end())
                Survey.Textures.push_back({static_cast<std::int32_t>(i), textured->Name});
            else
                Survey.Untextured.push_back(static_cast<std::int32_t>(i));
        }
        std::sort(
            Survey.Textures.begin(), Survey.Textures.end(),
            [](const TSurveyedTexture& a, const TSurveyedTexture& b) { return a.Material < b.Material; });
        std::sort(Survey.Untextured.begin(), Survey.Untextured.end());
    }

    void SectorStruct(TSurveyReader& reader, const TWalkedChunk& chunk) {
        if (chunk.Header.Size < 12)
            RaiseDamage("damaged: the sector Struct at byte " + std::to_string(chunk.Offset) +
                        " holds only " + std::to_string(chunk.Header.Size) +
                        " bytes, too few for its counts");
        TSurveyedSector sector;
        sector.Offset = chunk.Offset;
        sector.Size = chunk.Header.Size;
        reader.ReadInt32();
        sector.Triangles = reader.ReadInt32();
        sector.Vertices = reader.ReadInt32();
        RecordSector(Survey, sector);
        const auto& read = Survey.FirstUnreadable;
        if (OrderFromData && !(read && read->Offset == sector.Offset) && sector.Vertices > 0 &&
            sector.Triangles > 0)
            WeighOrders(reader, chunk, sector);
    }

    void WeighOrders(TSurveyReader& reader, const TWalkedChunk& chunk, const TSurveyedSector& sector) {
        const auto triangles = static_cast<std::uint64_t>(sector.Triangles);
        reader.MoveTo(chunk.End - 8 * triangles);
        const auto materials = static_cast<std::uint32_t>(Survey.ListedMaterials);
        const auto vertices = static_cast<std::uint32_t>(sector.Vertices);
        for (std::uint64_t i = 0; i < triangles && (Evidence.MaterialFirstFits || Evidence.MaterialLastFits);
             ++i) {
            const std::uint32_t low = reader.ReadUInt32();
            const std::uint32_t high = reader.ReadUInt32();
            const std::uint32_t w0 = low & 0xFFFF, w1 = low >> 16, w2 = high & 0xFFFF, w3 = high >> 16;
            if (w0 >= materials || w1 >= vertices || w2 >= vertices || w3 >= vertices)
                Evidence.MaterialFirstFits = false;
            if (w3 >= materials || w0 >= vertices || w1 >= vertices || w2 >= vertices)
                Evidence.MaterialLastFits = false;
        }
    }

    void BinMesh(TSurveyReader& reader, const TWalkedChunk& chunk) {
        if (chunk.Header.Size < 12)
            RaiseDamage(Where(chunk) + " holds only " + std::to_string(chunk.Header.Size) + " bytes");
        const std::int32_t kind = reader.ReadInt32();
        const std::int32_t meshes = reader.ReadInt32();
        reader.ReadInt32();
        ++Survey.BinMeshes;
        if (kind == 0)
            ++Survey.ListBinMeshes;
        else if (kind == 1)
            ++Survey.StripBinMeshes;
        else
            ++Survey.OtherBinMeshes;
        if (meshes < 0) RaiseDamage(Where(chunk) + " has a mesh count of " + std::to_string(meshes));
        Survey.Meshes += static_cast<std::uint64_t>(meshes);
        for (std::int32_t m = 0; m < meshes; ++m) {
            if (chunk.End - reader.Position() < 8)
                RaiseDamage(Where(chunk) + " holds fewer meshes than its count of " + std::to_string(meshes));
            const std::int32_t indices = reader.ReadInt32();
            reader.ReadInt32();
            if (indices < 0 || static_cast<std::uint64_t>(indices) * 4 > chunk.End - reader.Position())
                RaiseDamage(Where(chunk) + ": mesh " + std::to_string(m + 1) + " lists " +
                            std::to_string(indices) + " indices, more than the chunk holds");
            reader.MoveTo(reader.Position() + 4 * static_cast<std::uint64_t>(indices));
        }
    }

    void CountPlugin(const TWalkedChunk& chunk) {
        const auto [entry, added] = PluginIndex.try_emplace(chunk.Header.Type, Survey.PluginTypes.size());
        if (!added) {
            auto& type = Survey.PluginTypes[entry->second];
            ++type.Count;
            type.Bytes += chunk.Header.Size;
            return;
        }
        // The table of types is capped: a crafted file can hold millions.
        if (Survey.PluginTypes.size() >= MaxListedChunkTypes) {
            PluginIndex.erase(entry);
            ++Survey.UnlistedPluginChunks;
            Survey.UnlistedPluginBytes += chunk.Header.Size;
            return;
        }
        Survey.PluginTypes.push_back({chunk.Header.Type, 1, chunk.Header.Size, chunk.Offset});
    }

    void SectorMissing(const TWalkedChunk& chunk) {
        const bool isStruct = chunk.Header.Type == ChunkStruct;
        if (chunk.Header.Type == ChunkAtomicSection)
            RaiseDamage("damaged: the Atomic Section at byte " + std::to_string(chunk.Offset) +
                        " holds no sector Struct");
        if (!isStruct)
            RaiseDamage("damaged: the Atomic Section at byte " + std::to_string(AtomicAt) +
                        " begins with a " + ChunkName(chunk.Header.Type) + " instead of its sector Struct");
    }

    static std::string Where(const TWalkedChunk& chunk) {
        return "damaged: the " + ChunkName(chunk.Header.Type) + " at byte " + std::to_string(chunk.Offset);
    }

    TLevelSurvey& Survey;
    std::uint32_t Version = 0;
    std::vector<std::int32_t> Entries;  // of the Material List: -1, or the material repeated
    std::size_t NextEntry = 0;
    std::int32_t MaterialNumber = -1;
    bool TakingName = false;
    bool Textured = false;
    std::uint64_t AtomicAt = 0;
    std::unordered_map<std::uint32_t, std::size_t> PluginIndex;
};

// The second walk, when asked: each sector's triangles against its Bin Mesh, by the conversion's
// own membership rule, to count how often each triangle is written.
class TFaceCountVisitor : public TWorldVisitor<TSourceReader> {
public:
    TFaceCountVisitor(TLevelSurvey& survey) : Survey(survey) {}

    void Leave(const TWalkedChunk& chunk) override {
        if (chunk.Header.Type != ChunkAtomicSection) return;
        for (std::uint8_t uses : Uses) {
            if (uses == 0)
                ++Survey.TrianglesNotWritten;
            else if (uses == 1)
                ++Survey.TrianglesWrittenOnce;
            else
                ++Survey.TrianglesWrittenMoreThanOnce;
        }
        Uses.clear();
    }

    void Data(TSourceReader& reader, const TWalkedChunk& chunk) override {
        if (chunk.Header.Type == ChunkStruct && chunk.Index == 0 && chunk.ParentType == ChunkAtomicSection)
            ReadTriangles(reader, chunk);
        else if (chunk.Header.Type == ChunkBinMesh && chunk.ParentType == ChunkExtension &&
                 chunk.GrandparentType == ChunkAtomicSection)
            ReadMeshes(reader);
    }

private:
    void ReadTriangles(TSourceReader& reader, const TWalkedChunk& chunk) {
        reader.ReadInt32();
        const std::int32_t triangles = reader.ReadInt32();
        const std::int32_t vertices = reader.ReadInt32();
        Triangles.clear();
        ++Generation;
        if (vertices <= 0 || triangles <= 0) return;
        reader.MoveTo(chunk.End - 8 * static_cast<std::uint64_t>(triangles));
        Triangles.resize(static_cast<std::size_t>(triangles));
        ReadTriangleRecords(reader, Triangles, Survey.MaterialLast);
        Uses.assign(Triangles.size(), 0);
    }

    void ReadMeshes(TSourceReader& reader) {
        reader.ReadInt32();
        const std::int32_t meshes = reader.ReadInt32();
        reader.ReadInt32();
        for (std::int32_t m = 0; m < meshes; ++m) {
            const std::int32_t indices = reader.ReadInt32();
            const std::int32_t material = reader.ReadInt32();
            Membership.BeginMesh();
            reader.ReadInt32Runs(
                static_cast<std::size_t>(indices),
                [&](const char* values, std::size_t count) { Membership.AddIndices(values, count); });
            if (material < 0 || material >= Survey.ListedMaterials) continue;
            Membership.ForEachMember(Triangles, Generation, [&](std::uint32_t position) {
                if (Uses[position] < 2) ++Uses[position];
            });
        }
    }

    TLevelSurvey& Survey;
    std::vector<TSectorTriangle> Triangles;
    std::uint64_t Generation = 0;
    std::vector<std::uint8_t> Uses;  // per triangle of the latest sector: 0, 1, or 2 for more
    TMeshMembership Membership;
};

void RecordDamage(TLevelSurvey& survey, const TRunError& error, std::uint64_t at) {
    survey.Damage = error.what();
    survey.DamageOffset = at;
}

}  // namespace

const char* LayoutName(TVertexLayout layout) {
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

std::uint64_t SectorStructBytes(TVertexLayout layout, std::uint64_t vertices, std::uint64_t triangles) {
    const std::uint64_t perVertex =
        24 + (LayoutHasNormals(layout) ? 4 : 0) + (LayoutHasExtraUV(layout) ? 8 : 0);
    return SectorStructHeaderBytes + vertices * perVertex + 8 * triangles;
}

TLayoutSet LayoutsFittingSector(std::uint32_t size, std::int32_t vertices, std::int32_t triangles) {
    if (vertices == 0) return EveryLayout;
    if (vertices < 0 || triangles < 0) return NoLayouts;
    TLayoutSet fits = NoLayouts;
    for (TVertexLayout layout : AllVertexLayouts)
        if (SectorStructBytes(layout, static_cast<std::uint64_t>(vertices),
                              static_cast<std::uint64_t>(triangles)) == size)
            fits |= LayoutBit(layout);
    return fits;
}

TLevelSurvey SurveyLevel(const std::string& path, const TSurveyOptions& options) {
    TLevelSurvey survey;
    TSurveyReader reader(path);
    survey.Length = reader.Length();
    TSurveyVisitor visitor(survey);
    try {
        WalkWorld(reader, survey.Length, visitor);
    } catch (const TRunError& error) {
        RecordDamage(survey, error, reader.Position());
        return survey;
    }
    if (visitor.OrderFromData) {
        const TOrderEvidence& evidence = visitor.Evidence;
        survey.MaterialLast = evidence.MaterialLastFits && !evidence.MaterialFirstFits;
        survey.OrderSource = evidence.MaterialLastFits != evidence.MaterialFirstFits ? TOrderSource::Data
                                                                                     : TOrderSource::Default;
    }
    if (!options.CountFaces || survey.FirstUnreadable) return survey;
    TSourceReader faceReader;
    faceReader.OpenSource(path);
    TFaceCountVisitor faces(survey);
    try {
        WalkWorld(faceReader, survey.Length, faces);
        survey.FacesCounted = true;
    } catch (const TRunError& error) {
        // The file changed between the walks.
        RecordDamage(survey, error, faceReader.Position());
    }
    return survey;
}

std::string StructuredFailure(const TLevelSurvey& survey) {
    // The first finding in the file is the one to tell: the walk goes on past a sector it cannot
    // read, and may meet damage later.
    const auto& sector = survey.FirstUnreadable;
    if (!survey.Damage.empty() && !(sector && sector->Offset < survey.DamageOffset)) return survey.Damage;
    if (sector) {
        std::string text = "damaged: sector " + std::to_string(sector->Number) + " at byte " +
                           std::to_string(sector->Offset) + " fits no vertex layout: ";
        if (sector->Vertices < 0 || sector->Triangles < 0)
            return text + "its counts are negative (" + std::to_string(sector->Vertices) + " vertices, " +
                   std::to_string(sector->Triangles) + " triangles)";
        const auto v = static_cast<std::uint64_t>(sector->Vertices);
        const auto t = static_cast<std::uint64_t>(sector->Triangles);
        text += "its Struct holds " + std::to_string(sector->Size) + " bytes, but " + std::to_string(v) +
                " vertices and " + std::to_string(t) + " triangles need ";
        if (survey.FlaggedLayout)
            text += std::to_string(survey.FlaggedLayout->StructBytes(v, t)) +
                    " (the World's flags: " + DescribeSectorLayout(*survey.FlaggedLayout) + "), ";
        for (std::size_t i = 0; i < AllVertexLayouts.size(); ++i) {
            const TVertexLayout layout = AllVertexLayouts[i];
            if (i > 0) text += i + 1 == AllVertexLayouts.size() ? " or " : ", ";
            text += std::to_string(SectorStructBytes(layout, v, t)) + " (" + LayoutName(layout) + ")";
        }
        return text;
    }
    return {};
}

TStructuredReading StructuredReadingOf(const TLevelSurvey& survey) {
    TStructuredReading reading;
    reading.MaterialLast = survey.MaterialLast;
    return reading;
}

std::optional<TVertexLayout> ChooseLayout(const TLevelSurvey& survey) {
    const TLayoutSet fitting = survey.FittingLayouts;
    if (fitting == NoLayouts) return std::nullopt;
    if (survey.WorldFlags) {
        const TVertexLayout flagged = LayoutOf((*survey.WorldFlags & WorldFlagNormals) != 0,
                                               (*survey.WorldFlags & WorldFlagExtraUV) != 0);
        if (fitting & LayoutBit(flagged)) return flagged;
    }
    for (TVertexLayout layout : AllVertexLayouts)
        if (fitting & LayoutBit(layout)) return layout;
    return std::nullopt;
}

}  // namespace vantris
