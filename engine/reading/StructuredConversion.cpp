#include "reading/StructuredConversion.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "handlers/BinMeshFaces.h"
#include "handlers/MaterialLook.h"
#include "handlers/SectorGeometry.h"
#include "reading/StructuredWalk.h"
#include "handlers/TextureNames.h"
#include "reading/WorldTracker.h"

namespace vantris {

namespace {

class TConversionVisitor : public TWorldVisitor<TSourceReader> {
public:
    TConversionVisitor(TSectorOutput& output, TConversionState& state, const TConversionOptions& options,
                       const std::function<bool(std::uint64_t)>& afterChunk)
        : Output(output), State(state), Options(options), AfterEachChunk(afterChunk) {}

    void Enter(const TWalkedChunk& chunk) override {
        World.Enter(chunk);
        if (RoleOf(chunk) == TChunkRole::ListedMaterial) {
            State.Materials.Number = World.MaterialNumber;
            State.Materials.NamePending = true;
            OwnLooks.push_back({World.MaterialNumber, {}});
        }
    }

    void Leave(const TWalkedChunk& chunk) override {
        World.Leave(chunk);
        // A Material List's Struct inside the Material (a damaged file) has emptied the looks.
        if (RoleOf(chunk) == TChunkRole::ListedMaterial && !OwnLooks.empty())
            Output.MaterialLookOf(World.MaterialNumber, OwnLooks.back().second);
        if (RoleOf(chunk) == TChunkRole::ListedMaterial && World.TakeName()) {
            State.Materials.NamePending = false;
            Output.UntexturedMaterial(World.MaterialNumber);
            ++State.Totals.Materials;
        } else if (chunk.Header.Type == ChunkMaterialList) {
            WriteRepeatedMaterials(chunk.End);
        }
    }

    void Data(TSourceReader& reader, const TWalkedChunk& chunk) override {
        World.Data(chunk);
        switch (RoleOf(chunk)) {
            case TChunkRole::WorldStruct:
                return World.ReadWorldStruct(reader, chunk);
            case TChunkRole::MaterialListStruct:
                World.ReadMaterialList(reader, chunk);
                Textured.assign(World.Entries.size(), false);
                OwnLooks.clear();
                State.Materials.Listed = static_cast<std::int32_t>(World.Entries.size());
                return;
            case TChunkRole::SectorStruct:
                return SectorStruct(reader, chunk);
            case TChunkRole::TextureName:
                if (!World.TakeName()) return;
                Textured[static_cast<std::size_t>(World.MaterialNumber)] = true;
                // The entry is written with the name: its colour (read already) goes first.
                if (!OwnLooks.empty()) Output.MaterialLookOf(World.MaterialNumber, OwnLooks.back().second);
                return ProcessTextureString(reader, Output, State, Options, chunk.Header.Size);
            case TChunkRole::SectorBinMesh:
                return ProcessBinMesh(reader, Output, State, Options);
            default:
                break;
        }
        // The Structs that open a listed Material (its colour) and its Texture (its sampling).
        if (chunk.Header.Type != ChunkStruct || chunk.Index != 0 || OwnLooks.empty()) return;
        TMaterialLook& look = OwnLooks.back().second;
        if (chunk.ParentType == ChunkMaterial && chunk.GrandparentType == ChunkMaterialList)
            ReadMaterialColour(reader, chunk.Header.Size, look);
        else if (chunk.ParentType == ChunkTexture && chunk.GrandparentType == ChunkMaterial)
            ReadTextureSampling(reader, chunk.Header.Size, look);
    }

    bool AfterChunk(std::uint64_t position) override {
        if (!Stopped && State.StoppedWithinChunk) Stopped = true;
        if (!Stopped && AfterEachChunk) Stopped = AfterEachChunk(position);
        return Stopped;
    }

    bool Stopped = false;  // a stop was asked for, perhaps within a chunk

private:
    // Repeats are written where the list ends, each with its original's texture; the name stays
    // the original's alone (no copy per entry), and a stop is asked for every so many entries,
    // as a list may hold millions.
    // With the material numbers meshes use (from a survey), only those are visited: a list of
    // millions of repeats that no mesh uses costs a pass over a bit each.
    void WriteRepeatedMaterials(std::uint64_t listEnd) {
        constexpr std::size_t EntriesBetweenStopChecks = 4096;
        const std::vector<std::int32_t>& entries = World.Entries;
        const std::vector<std::uint64_t>* const used = Options.Reading.MaterialsInMeshes.get();
        if (!used) {
            World.ResolveRepeats();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if ((i + 1) % EntriesBetweenStopChecks == 0 && AfterChunk(listEnd)) return;
                WriteRepeat(i);
            }
            return;
        }
        const auto eachUsed = [&](auto&& visit) {
            for (std::size_t w = 0; w < used->size(); ++w)
                for (std::uint64_t bits = (*used)[w]; bits != 0; bits &= bits - 1) {
                    const std::size_t i = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
                    if (i >= entries.size()) return;
                    if (!visit(i)) return;
                }
        };
        bool anyRepeat = false;
        eachUsed([&](std::size_t i) { return !(anyRepeat = entries[i] >= 0); });
        if (!anyRepeat) return;
        World.ResolveRepeats();
        std::size_t visited = 0;
        eachUsed([&](std::size_t i) {
            if (++visited % EntriesBetweenStopChecks == 0 && AfterChunk(listEnd)) return false;
            WriteRepeat(i);
            return true;
        });
    }

    // The MTL entry of entry `i` when it repeats an earlier material, once repeats are resolved.
    void WriteRepeat(std::size_t i) {
        const std::int32_t original = World.Entries[i];
        if (original < 0 || static_cast<std::size_t>(original) >= i) return;
        const auto number = static_cast<std::int32_t>(i);
        Output.MaterialLookOf(number, LookOf(original));
        if (Textured[static_cast<std::size_t>(original)]) {
            const std::string extension =
                Options.TextureExtension ? Options.TextureExtension() : std::string();
            Output.TexturedMaterial(number, State.TextureNames.Name(original), extension);
        } else {
            Output.UntexturedMaterial(number);
        }
        ++State.Totals.Materials;
    }

    // The look of a material of its own.
    const TMaterialLook& LookOf(std::int32_t material) const {
        static const TMaterialLook plain;
        const auto found =
            std::lower_bound(OwnLooks.begin(), OwnLooks.end(), material,
                             [](const auto& own, std::int32_t number) { return own.first < number; });
        return found != OwnLooks.end() && found->first == material ? found->second : plain;
    }

    void SectorStruct(TSourceReader& reader, const TWalkedChunk& chunk) {
        const TSectorHead head = TWorldTracker::ReadSectorHead(reader, chunk);
        reader.MoveTo(chunk.Payload());
        TSectorFit fit = World.Fit(chunk, head);
        if (!fit.Layout)
            RaiseDamage("damaged: the sector Struct at byte " + std::to_string(chunk.Offset) +
                        " fits no vertex layout");
        fit.Layout->MaterialLast = Options.Reading.MaterialLast;
        ProcessSectorStruct(reader, Output, State, *fit.Layout, chunk.Header.Size);
    }

    TSectorOutput& Output;
    TConversionState& State;
    const TConversionOptions& Options;
    const std::function<bool(std::uint64_t)>& AfterEachChunk;
    TWorldTracker World;
    std::vector<bool> Textured;  // per entry of the Material List: a texture name was taken
    // Per Material of the list, by rising number: a list of repeats holds one look, not one an entry.
    std::vector<std::pair<std::int32_t, TMaterialLook>> OwnLooks;
};

}  // namespace

bool ConvertWorld(TSourceReader& reader, std::uint64_t length, TSectorOutput& output, TConversionState& state,
                  const TConversionOptions& options, const std::function<bool(std::uint64_t)>& afterChunk) {
    TConversionVisitor visitor(output, state, options, afterChunk);
    // A stop asked for while the last chunks were left ends no walk by itself.
    return WalkWorld(reader, length, visitor) && !visitor.Stopped;
}

}  // namespace vantris
