/*
 * Walks a level's chunk headers, gathers counts, texture names and the vertex layouts its sectors
 * allow, and picks a layout from the result. SurveyLevel calls SurveyChunk once per header; flags
 * carried between calls say what the next chunk means, and each sector narrows the set of layouts
 * that ChooseLayout later picks from. Payloads are skipped by moving the position, which reads
 * nothing. A TRunError during the walk ends it, but what was gathered until then is kept.
 */
#include "LevelSurvey.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "ChunkWalk.h"
#include "SectorGeometry.h"
#include "SourceReader.h"
#include "platform/FileSystem.h"

namespace vantris {

namespace {

constexpr std::int64_t ChunkHeaderBytes = 12;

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
    // The reader owns its handle; a copy would close it a second time.
    TSurveyReader(const TSurveyReader&) = delete;
    TSurveyReader& operator=(const TSurveyReader&) = delete;

    std::uint64_t Length() const { return FileLength; }
    std::uint64_t Position() const { return At; }
    // Only the position changes: the window is left alone, and a position past the end is accepted
    // here, to be noticed by the next read or by the loop in SurveyLevel.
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
        // Checked before any byte is taken, so a count larger than the rest of the file raises at
        // once instead of growing the string.
        if (At + static_cast<std::uint64_t>(count) > FileLength) RaiseReadBeyondEnd();
        for (auto left = static_cast<std::uint64_t>(count); left > 0;) {
            if (At < WindowStart || At >= WindowStart + WindowLength) Fill();
            const std::size_t offset = At - WindowStart;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, WindowLength - offset));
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
        // A value that straddles the window's end is fetched again from its first byte, so it is
        // never put together from two windows.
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

// `index` finds a type's entry without a scan: a crafted file can hold millions of distinct types.
void CountUnknown(TLevelSurvey& survey, std::unordered_map<std::uint32_t, std::size_t>& index,
                  std::uint32_t type, std::uint64_t offset) {
    // The index stores the place the new entry is about to get, so the vector must grow right
    // after a successful insertion and its entries must never be reordered.
    const auto [entry, added] = index.try_emplace(type, survey.UnknownTypes.size());
    if (!added) {
        ++survey.UnknownTypes[entry->second].Count;
        return;
    }
    survey.UnknownTypes.push_back({type, 1, offset});
}

// The order of steps matters: FitBefore and the conflict test need the set as earlier sectors left
// it, so FittingLayouts is narrowed last.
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
    // With earlier sectors fitting only Normals (bits 0010) and this one only ExtraUV (0100), the
    // intersection is empty and this is the conflict. A sector that fits nothing counts as one
    // too, if the set was not yet empty.
    if ((sector.Fits & survey.FittingLayouts) == NoLayouts && survey.FittingLayouts != NoLayouts &&
        !survey.FirstConflict)
        survey.FirstConflict = sector;
    for (TVertexLayout layout : AllVertexLayouts) {
        auto& misfit = survey.FirstMisfit[static_cast<std::size_t>(layout)];
        if (!(sector.Fits & LayoutBit(layout)) && !misfit) misfit = sector;
    }
    survey.FittingLayouts &= sector.Fits;
}

// What one header leaves for the next. MaterialNumber starts at -1 so that the first Material
// becomes 0.
struct TWalkFlags {
    bool SectorPending = false;
    bool MaterialPending = false;
    bool AfterWorld = false;
    std::int32_t MaterialNumber = -1;
    std::unordered_map<std::uint32_t, std::size_t> UnknownIndex;  // type -> entry of UnknownTypes
};

// One header and what the conversion would do with it; the reader ends where the next header is.
void SurveyChunk(TSurveyReader& reader, TLevelSurvey& survey, TWalkFlags& flags, TLeafList leafTypes) {
    const std::uint64_t offset = reader.Position();
    const TChunkHeader header = ReadChunkHeader(reader);
    const std::uint64_t payload = reader.Position();
    if (!survey.Version) survey.Version = header.Version;
    ++survey.Headers;
    // Saved before it is overwritten: it holds only for the chunk whose header comes directly
    // after a World's.
    const bool afterWorld = flags.AfterWorld;
    flags.AfterWorld = header.Type == ChunkWorld;

    if (header.Type == ChunkStruct && flags.SectorPending) {
        TSurveyedSector sector;
        sector.Offset = offset;
        sector.Size = header.Size;
        // The first word is read only to get past it; triangles and vertices follow in that order.
        reader.ReadInt32();
        sector.Triangles = reader.ReadInt32();
        sector.Vertices = reader.ReadInt32();
        // Recorded before the check for a cut file, so a truncated sector still appears in the
        // counts and the fits.
        RecordSector(survey, sector);
        // The conversion reads a sector with vertices to its end: a cut file fails there.
        if (sector.Vertices > 0 && payload + header.Size > survey.Length) RaiseReadBeyondEnd();
        // The target is reckoned from the payload's start, so it does not matter how many words
        // were read.
        reader.MoveTo(payload + header.Size);
    } else if (header.Type == ChunkString && flags.MaterialPending) {
        // As the conversion reads it: a Size of 2^31 or more is a negative count, nothing is read.
        std::string name = reader.ReadFixedString(static_cast<std::int32_t>(header.Size));
        survey.Textures.push_back({flags.MaterialNumber, std::move(name)});
        // Only the first String after a Material is taken as its texture name; later ones go
        // through the remaining branches.
        flags.MaterialPending = false;
    } else if (IsLeaf(leafTypes, header.Type)) {
        // The flags are read only if the Struct has at least 40 bytes and those lie within the
        // file; otherwise WorldFlags stays unset and no damage is recorded.
        if (header.Type == ChunkStruct && afterWorld && !survey.WorldFlags &&
            header.Size >= WorldFlagsOffset + 4 && payload + WorldFlagsOffset + 4 <= survey.Length) {
            reader.MoveTo(payload + WorldFlagsOffset);
            survey.WorldFlags = reader.ReadInt32();
        }
        reader.MoveTo(payload + header.Size);
    } else if (header.Type == ChunkBinMesh) {
        const std::int32_t kind = reader.ReadInt32();
        const std::int32_t meshes = reader.ReadInt32();
        ++survey.BinMeshes;
        if (meshes > 0) survey.Meshes += static_cast<std::uint64_t>(meshes);
        if (kind == 0) ++survey.ListBinMeshes;
        else if (kind == 1) ++survey.StripBinMeshes;
        else ++survey.OtherBinMeshes;
        if (meshes > 0 && payload + header.Size > survey.Length) RaiseReadBeyondEnd();
        reader.MoveTo(payload + header.Size);
    } else if (!IsContainerType(header.Type)) {
        CountUnknown(survey, flags.UnknownIndex, header.Type, offset);
    }

    // Runs after the branches, so a header sets flags for later chunks and not for itself. A
    // Material without a String still uses up a number.
    if (header.Type == ChunkMaterial) {
        flags.MaterialPending = true;
        ++flags.MaterialNumber;
        ++survey.Materials;
    }
    // Set anew by each header, so only a Struct directly after the section's header counts as a
    // sector; MaterialPending, in contrast, waits across other chunks.
    flags.SectorPending = header.Type == ChunkAtomicSection;
}

}  // namespace

const char* LayoutName(TVertexLayout layout) {
    switch (layout) {
        case TVertexLayout::Plain: return "plain";
        case TVertexLayout::Normals: return "normals";
        case TVertexLayout::ExtraUV: return "extra-uv";
        case TVertexLayout::Both: return "both";
    }
    return "plain";
}

std::uint64_t SectorStructBytes(TVertexLayout layout, std::uint64_t vertices, std::uint64_t triangles) {
    // A vertex takes 24, 28, 32 or 36 bytes. Ten vertices and five triangles under Both give 360 +
    // 40 bytes after the header.
    const std::uint64_t perVertex =
        24 + (LayoutHasNormals(layout) ? 4 : 0) + (LayoutHasExtraUV(layout) ? 8 : 0);
    return SectorStructHeaderBytes + vertices * perVertex + 8 * triangles;
}

TLayoutSet LayoutsFittingSector(std::uint32_t size, std::int32_t vertices, std::int32_t triangles) {
    if (vertices == 0) return EveryLayout;
    if (vertices < 0 || triangles < 0) return NoLayouts;
    TLayoutSet fits = NoLayouts;
    // The four sizes per vertex differ, so with vertices present at most one layout can match. The
    // sums are 64-bit, so huge counts cannot wrap round to a matching size.
    for (TVertexLayout layout : AllVertexLayouts)
        if (SectorStructBytes(layout, static_cast<std::uint64_t>(vertices),
                              static_cast<std::uint64_t>(triangles)) == size)
            fits |= LayoutBit(layout);
    return fits;
}

TLevelSurvey SurveyLevel(const std::string& path, TLeafList leafTypes) {
    TLevelSurvey survey;
    // Built outside the try block, so a failure to open reaches the caller instead of being
    // recorded as damage.
    TSurveyReader reader(path);
    survey.Length = reader.Length();
    TWalkFlags flags;
    std::uint64_t header = 0;
    try {
        // The signed cast matters when a Size leads past the end: at length 100 and position 108
        // the difference is -8 and the walk ends, where an unsigned one would be huge. Twelve
        // bytes or fewer at the end are not read as a header.
        while (static_cast<std::int64_t>(survey.Length - reader.Position()) > ChunkHeaderBytes) {
            // Kept outside the try block so that the handler can name the chunk where the walk
            // broke off, not the position reached inside it.
            header = reader.Position();
            SurveyChunk(reader, survey, flags, leafTypes);
        }
    } catch (const TRunError& error) {
        survey.Damage = error.what();
        survey.DamageOffset = header;
    }
    return survey;
}

std::optional<TVertexLayout> ChooseLayout(const TLevelSurvey& survey) {
    const TLayoutSet fitting = survey.FittingLayouts;
    if (fitting == NoLayouts) return std::nullopt;
    if (survey.WorldFlags) {
        const TVertexLayout flagged = LayoutOf((*survey.WorldFlags & WorldFlagNormals) != 0,
                                               (*survey.WorldFlags & WorldFlagExtraUV) != 0);
        // The flags only choose among layouts that fit: if they say Normals but the sectors fit
        // Plain alone, Plain is returned below.
        if (fitting & LayoutBit(flagged)) return flagged;
    }
    // Goes in numeric order, so Plain wins when all four are still possible.
    for (TVertexLayout layout : AllVertexLayouts)
        if (fitting & LayoutBit(layout)) return layout;
    return std::nullopt;
}

}  // namespace vantris
