#include "reading/StructuredConversion.h"

#include <vector>

#include "handlers/BinMeshFaces.h"
#include "handlers/SectorGeometry.h"
#include "reading/StructuredWalk.h"
#include "handlers/TextureNames.h"
#include "reading/WorldFormat.h"

namespace vantris {

namespace {

class TConversionVisitor : public TWorldVisitor<TSourceReader> {
public:
    TConversionVisitor(TObjWriter& writer, TConversionState& state, const TConversionOptions& options,
                       const std::function<bool(std::uint64_t)>& afterChunk)
        : Writer(writer), State(state), Options(options), AfterEachChunk(afterChunk) {}

    void Enter(const TWalkedChunk& chunk) override {
        if (chunk.Header.Type == ChunkWorld) Version = VersionOfStamp(chunk.Header.Version);
        if (chunk.Header.Type == ChunkMaterial && chunk.ParentType == ChunkMaterialList) EnterMaterial(chunk);
    }

    void Leave(const TWalkedChunk& chunk) override {
        if (chunk.Header.Type == ChunkMaterial && chunk.ParentType == ChunkMaterialList &&
            State.Walk.MaterialPending) {
            State.Walk.MaterialPending = false;
            Writer.WriteUntexturedMtlEntry(State.Walk.MaterialNumber);
            ++State.Totals.MtlEntries;
        } else if (chunk.Header.Type == ChunkMaterialList) {
            WriteRepeatedMaterials();
        }
    }

    void Data(TSourceReader& reader, const TWalkedChunk& chunk) override {
        const std::uint32_t type = chunk.Header.Type;
        State.Walk.ChunkType = type;
        State.Walk.ChunkSize = chunk.Header.Size;
        if (type == ChunkStruct && chunk.Index == 0) {
            if (chunk.ParentType == ChunkWorld)
                WorldStruct(reader, chunk);
            else if (chunk.ParentType == ChunkMaterialList)
                MaterialListStruct(reader, chunk);
            else if (chunk.ParentType == ChunkAtomicSection)
                SectorStruct(reader, chunk);
        } else if (type == ChunkString && chunk.ParentType == ChunkTexture &&
                   chunk.GrandparentType == ChunkMaterial && State.Walk.MaterialPending) {
            Textured[static_cast<std::size_t>(State.Walk.MaterialNumber)] = true;
            ProcessTextureString(reader, Writer, State, Options);
        } else if (type == ChunkBinMesh && chunk.ParentType == ChunkExtension &&
                   chunk.GrandparentType == ChunkAtomicSection) {
            ProcessBinMesh(reader, Writer, State, Options);
        }
    }

    bool AfterChunk(std::uint64_t position) override { return AfterEachChunk && AfterEachChunk(position); }

private:
    void WorldStruct(TSourceReader& reader, const TWalkedChunk& chunk) {
        const auto offset = WorldFlagsOffsetForSize(chunk.Header.Size);
        if (!offset) return;
        reader.MoveTo(chunk.Payload() + *offset);
        Flagged = LayoutOfWorldFlags(reader.ReadUInt32(), Version);
    }

    // The survey has checked the list; a file that changed since fails here rather than misread.
    void MaterialListStruct(TSourceReader& reader, const TWalkedChunk& chunk) {
        const std::int32_t count = chunk.Header.Size >= 4 ? reader.ReadInt32() : -1;
        if (count < 0 || static_cast<std::uint64_t>(count) > (chunk.Header.Size - 4) / 4)
            RaiseDamage("damaged: the Material List's Struct at byte " + std::to_string(chunk.Offset) +
                        " does not hold its count of materials");
        Entries.resize(static_cast<std::size_t>(count));
        for (std::int32_t& entry : Entries) entry = reader.ReadInt32();
        Textured.assign(Entries.size(), false);
        NextEntry = 0;
        State.Walk.ListedMaterials = count;
    }

    void EnterMaterial(const TWalkedChunk& chunk) {
        while (NextEntry < Entries.size() && Entries[NextEntry] != -1) ++NextEntry;
        if (NextEntry >= Entries.size())
            RaiseDamage("damaged: the Material at byte " + std::to_string(chunk.Offset) +
                        " is one more than its Material List lists");
        State.Walk.MaterialNumber = static_cast<std::int32_t>(NextEntry++);
        State.Walk.MaterialPending = true;
    }

    void WriteRepeatedMaterials() {
        for (std::size_t i = 0; i < Entries.size(); ++i) {
            const std::int32_t original = Entries[i];
            if (original < 0 || static_cast<std::size_t>(original) >= i) continue;
            const auto number = static_cast<std::int32_t>(i);
            if (Textured[static_cast<std::size_t>(original)]) {
                const std::string name = State.TextureNames.Name(original);
                State.TextureNames.Set(number, name);
                const std::string extension =
                    Options.TextureExtension ? Options.TextureExtension() : std::string();
                Writer.WriteMtlEntry(number, name, extension);
            } else {
                Writer.WriteUntexturedMtlEntry(number);
            }
            ++State.Totals.MtlEntries;
        }
    }

    void SectorStruct(TSourceReader& reader, const TWalkedChunk& chunk) {
        const std::uint64_t payload = chunk.Payload();
        if (chunk.Header.Size < 12)
            RaiseDamage("damaged: the sector Struct at byte " + std::to_string(chunk.Offset) +
                        " holds only " + std::to_string(chunk.Header.Size) +
                        " bytes, too few for its counts");
        reader.ReadInt32();
        const std::int32_t triangles = reader.ReadInt32();
        const std::int32_t vertices = reader.ReadInt32();
        reader.MoveTo(payload);
        TSectorFit fit = FitSector(Flagged, chunk.Header.Size, vertices, triangles);
        if (!fit.Layout)
            RaiseDamage("damaged: the sector Struct at byte " + std::to_string(chunk.Offset) +
                        " fits no vertex layout");
        fit.Layout->MaterialLast = Options.Structured && Options.Structured->MaterialLast;
        ProcessSectorStruct(reader, Writer, State, Options, *fit.Layout);
    }

    TObjWriter& Writer;
    TConversionState& State;
    const TConversionOptions& Options;
    const std::function<bool(std::uint64_t)>& AfterEachChunk;
    std::uint32_t Version = 0;
    std::optional<TSectorLayout> Flagged;
    std::vector<std::int32_t> Entries;  // of the Material List: -1, or the material repeated
    std::vector<bool> Textured;         // per entry: a texture name was taken
    std::size_t NextEntry = 0;
};

}  // namespace

bool ConvertWorld(TSourceReader& reader, std::uint64_t length, TObjWriter& writer, TConversionState& state,
                  const TConversionOptions& options, const std::function<bool(std::uint64_t)>& afterChunk) {
    TConversionVisitor visitor(writer, state, options, afterChunk);
    return WalkWorld(reader, length, visitor);
}

}  // namespace vantris
