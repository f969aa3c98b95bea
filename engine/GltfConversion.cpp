#include "GltfConversion.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "ProgramIdentity.h"
#include "handlers/SectorData.h"
#include "output/gltf/GltfWriter.h"
#include "platform/FileSystem.h"
#include "reading/StructuredWalk.h"
#include "reading/WindowWalk.h"
#include "reading/WorldTracker.h"

namespace vantris {

namespace {

bool EndsWithNoCase(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

std::string FolderPrefixOf(const std::string& path) {
    const auto end = path.find_last_of(DirectorySeparators);
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Hands each decoded sector and each mesh's triangles to the glTF writer; shared by both walks.
class TGltfSink {
public:
    TGltfSink(TGltfWriter& writer, TConversionState& state) : Writer(writer), State(state) {}

    void Sector(TSourceReader& reader, const TSectorLayout& layout, std::uint32_t chunkSize,
                std::uint64_t expectedSectors) {
        DecodeSectorStruct(reader, State, layout, chunkSize, Data);
        if (!Reserved) {
            Writer.Reserve(expectedSectors, Materials.size());
            Reserved = true;
        }
        TGltfSector sector;
        sector.Number = static_cast<std::uint32_t>(State.Numbering.SectorCount);
        sector.VertexCount = static_cast<std::uint32_t>(Data.VertexCount);
        sector.Positions = Data.Positions.data();
        if (!Data.PackedNormals.empty()) sector.PackedNormals = Data.PackedNormals.data();
        if (!Data.Colours.empty()) sector.Colours = Data.Colours.data();
        if (!Data.TexCoords.empty()) sector.TexCoords = Data.TexCoords.data();
        if (!Data.ExtraTexCoords.empty()) sector.ExtraTexCoords = Data.ExtraTexCoords.data();
        Writer.BeginSector(sector);
    }

    // A Bin Mesh: each mesh's triangles of the latest sector, for the materials `writesFaces` admits.
    template <typename TWritesFaces>
    void BinMesh(TSourceReader& reader, TWritesFaces&& writesFaces) {
        TSectorScratch& scratch = State.Scratch;
        reader.ReadInt32();
        const std::int32_t meshCount = reader.ReadInt32();
        reader.ReadInt32();
        for (std::int32_t mesh = 1; mesh <= meshCount; ++mesh) {
            const std::int32_t indexCount = reader.ReadInt32();
            const std::int32_t material = reader.ReadInt32();
            if (indexCount < 0 || indexCount > std::numeric_limits<std::int32_t>::max() / 4)
                RaiseRangeCheck();
            scratch.Membership.BeginMesh();
            reader.ReadInt32Runs(
                static_cast<std::size_t>(indexCount),
                [&](const char* values, std::size_t count) { scratch.Membership.AddIndices(values, count); });
            if (!writesFaces(material)) continue;
            Writer.BeginPrimitive(material);
            const std::vector<TSectorTriangle>& triangles = scratch.Triangles;
            scratch.Membership.ForEachMember(triangles, scratch.TrianglesGeneration,
                                             [&](std::uint32_t position) {
                                                 const TSectorTriangle& t = triangles[position];
                                                 Writer.AddTriangle(t.A, t.B, t.C);
                                             });
        }
    }

    TGltfMaterial& Material(std::int32_t number) {
        const auto index = static_cast<std::size_t>(number);
        if (Materials.size() <= index) Materials.resize(index + 1);
        return Materials[index];
    }

    std::vector<TGltfMaterial> Materials;

private:
    TGltfWriter& Writer;
    TConversionState& State;
    TSectorData Data;
    bool Reserved = false;
};

class TStructuredGltfVisitor : public TWorldVisitor<TSourceReader> {
public:
    TStructuredGltfVisitor(TGltfSink& sink, TConversionState& state, const TConversionOptions& options,
                           std::uint64_t length, const std::function<bool(std::uint64_t)>& afterChunk)
        : Sink(sink), State(state), Options(options), Length(length), AfterEachChunk(afterChunk) {}

    void Enter(const TWalkedChunk& chunk) override {
        World.Enter(chunk);
        if (RoleOf(chunk) == TChunkRole::ListedMaterial) Sink.Material(World.MaterialNumber);
    }

    void Leave(const TWalkedChunk& chunk) override {
        World.Leave(chunk);
        if (chunk.Header.Type != ChunkMaterialList) return;
        // A repeated entry is its original again.
        const std::vector<std::int32_t>& entries = World.Entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::int32_t original = entries[i];
            if (original < 0 || static_cast<std::size_t>(original) >= i) continue;
            Sink.Material(static_cast<std::int32_t>(i)) = Sink.Material(original);
        }
    }

    void Data(TSourceReader& reader, const TWalkedChunk& chunk) override {
        World.Data(chunk);
        switch (RoleOf(chunk)) {
            case TChunkRole::WorldStruct:
                World.ReadWorldStruct(reader, chunk);
                // The sector count two words before the flags, in both World Structs that have them.
                if (World.FlagsOffset && *World.FlagsOffset >= chunk.Payload() + 8) {
                    reader.MoveTo(*World.FlagsOffset - 8);
                    ExpectedSectors = reader.ReadUInt32();
                }
                return;
            case TChunkRole::MaterialListStruct:
                World.ReadMaterialList(reader, chunk);
                State.Materials.Listed = static_cast<std::int32_t>(World.Entries.size());
                Sink.Materials.resize(World.Entries.size());
                return;
            case TChunkRole::SectorStruct: {
                const TSectorHead head = TWorldTracker::ReadSectorHead(reader, chunk);
                reader.MoveTo(chunk.Payload());
                TSectorFit fit = World.Fit(chunk, head);
                if (!fit.Layout)
                    RaiseDamage("damaged: the sector Struct at byte " + std::to_string(chunk.Offset) +
                                " fits no vertex layout");
                fit.Layout->MaterialLast = Options.Reading.MaterialLast;
                // Every sector takes some bytes of the file: a claimed count beyond them is no guide.
                const std::uint64_t guess = std::min<std::uint64_t>(
                    ExpectedSectors ? ExpectedSectors : Length / 65536 + 16, Length / 64 + 1);
                return Sink.Sector(reader, *fit.Layout, chunk.Header.Size, guess);
            }
            case TChunkRole::TextureName:
                if (!World.TakeName()) return;
                Sink.Material(World.MaterialNumber).TextureName =
                    reader.ReadFixedString(static_cast<std::int32_t>(chunk.Header.Size));
                return;
            case TChunkRole::SectorBinMesh:
                return Sink.BinMesh(reader, [&](std::int32_t material) {
                    return material >= 0 && material < State.Materials.Listed;
                });
            default:
                break;
        }
        // A Material's Struct: flags, then its colour; a Texture's Struct: filter and addressing.
        if (chunk.Header.Type != ChunkStruct || chunk.Index != 0 || World.MaterialNumber < 0) return;
        if (chunk.ParentType == ChunkMaterial && chunk.GrandparentType == ChunkMaterialList &&
            chunk.Header.Size >= 8) {
            reader.ReadInt32();
            TGltfMaterial& material = Sink.Material(World.MaterialNumber);
            for (std::uint8_t& channel : material.Colour) channel = reader.ReadByte();
        } else if (chunk.ParentType == ChunkTexture && chunk.GrandparentType == ChunkMaterial &&
                   chunk.Header.Size >= 4) {
            Sink.Material(World.MaterialNumber).TextureFlags = reader.ReadUInt32() & 0xFFFF;
        }
    }

    bool AfterChunk(std::uint64_t position) override { return AfterEachChunk && AfterEachChunk(position); }

private:
    TGltfSink& Sink;
    TConversionState& State;
    const TConversionOptions& Options;
    std::uint64_t Length;
    const std::function<bool(std::uint64_t)>& AfterEachChunk;
    TWorldTracker World;
    std::uint64_t ExpectedSectors = 0;
};

// The window programs' flat walk, as WalkAsTheWindowPrograms steps it, handing sectors and meshes
// to the glTF writer: faces only under materials that took a texture name, as in their OBJ.
bool WalkFlatToGltf(TSourceReader& reader, TGltfSink& sink, TConversionState& state,
                    const TConversionOptions& options, const std::function<bool(std::uint64_t)>& afterChunk) {
    TWindowWalkState walk;
    const TSectorLayout layout = SwitchedLayout(options.Reading.Layout());
    TMaterialCursor& materials = state.Materials;
    std::uint32_t previousType = 0;
    while (static_cast<std::int64_t>(reader.TotalLength() - reader.Position()) >
           static_cast<std::int64_t>(ChunkHeaderSize)) {
        const std::uint64_t chunkStart = reader.Position();
        try {
            const TChunkHeader header = ReadChunkHeader(reader);
            walk.ChunkType = header.Type;
            walk.ChunkSize = header.Size;
            const std::uint64_t payload = reader.Position();
            // The Struct that opens a Material (flags, colour) or its Texture (filter, addressing)
            // is read for the material, then walked as before.
            if (header.Type == ChunkStruct && materials.Number >= 0 &&
                (previousType == ChunkMaterial || previousType == ChunkTexture) &&
                header.Size >= (previousType == ChunkMaterial ? 8u : 4u) && reader.Remains(header.Size)) {
                TGltfMaterial& material = sink.Material(materials.Number);
                if (previousType == ChunkMaterial) {
                    reader.ReadInt32();
                    for (std::uint8_t& channel : material.Colour) channel = reader.ReadByte();
                } else {
                    material.TextureFlags = reader.ReadUInt32() & 0xFFFF;
                }
                reader.MoveTo(payload);
            }
            previousType = header.Type;
            if (header.Type == ChunkStruct && walk.SectorPending) {
                sink.Sector(reader, layout, header.Size, reader.TotalLength() / 65536 + 16);
            } else if (header.Type == ChunkString && materials.NamePending) {
                std::string name = reader.ReadFixedString(static_cast<std::int32_t>(header.Size));
                if (materials.Number >= 0) sink.Material(materials.Number).TextureName = std::move(name);
                materials.NamePending = false;
            } else if (IsLeaf(options.Reading.LeafTypes, header.Type)) {
                reader.MoveTo(payload + header.Size);
            }
            if (header.Type == ChunkBinMesh)
                sink.BinMesh(reader, [&](std::int32_t material) {
                    return material >= 0 && static_cast<std::size_t>(material) < sink.Materials.size() &&
                           !sink.Materials[static_cast<std::size_t>(material)].TextureName.empty();
                });
            if (header.Type == ChunkMaterial) {
                materials.NamePending = true;
                ++materials.Number;
                sink.Material(materials.Number);
            }
            walk.SectorPending = header.Type == ChunkAtomicSection;
        } catch (TRunError& error) {
            error.SetChunk(walk.ChunkType, chunkStart);
            throw;
        }
        if (afterChunk(reader.Position())) return false;
    }
    return true;
}

}  // namespace

std::string GltfPathFor(const std::string& targetPath, TOutputFormat format) {
    const std::string_view extension = format == TOutputFormat::Glb ? ".glb" : ".gltf";
    return EndsWithNoCase(targetPath, extension) ? targetPath : targetPath + std::string(extension);
}

std::string BinPathFor(const std::string& gltfPath) {
    const std::string stem =
        EndsWithNoCase(gltfPath, ".gltf") ? gltfPath.substr(0, gltfPath.size() - 5) : gltfPath;
    return stem + ".bin";
}

TRunOutcome ConvertFileToGltf(const std::string& sourcePath, const std::string& targetPath,
                              const TConversionOptions& options, const TConversionHooks& hooks) {
    const bool binary = options.Output == TOutputFormat::Glb;
    const std::string documentPath = GltfPathFor(targetPath, options.Output);
    const std::string bufferPath = binary ? std::string() : BinPathFor(documentPath);
    auto state = std::make_unique<TConversionState>();
    auto reader = std::make_unique<TSourceReader>();
    auto writer = std::make_unique<TGltfWriter>();

    reader->OpenSource(sourcePath);
    reader->AskLengthEveryTime(options.SourceLengthEveryChunk);
    const TFileIdentity source = reader->Identity();
    const TFileIdentity existingDocument = platform::IdentityOfPath(documentPath);
    if (existingDocument.SameFileAs(source)) RaiseAccessDenied(documentPath);
    if (!binary) {
        const TFileIdentity existingBuffer = platform::IdentityOfPath(bufferPath);
        if (existingBuffer.SameFileAs(source) || existingBuffer.SameFileAs(existingDocument))
            RaiseAccessDenied(bufferPath);
    }
    TGltfSettings settings;
    settings.Container = binary ? TGltfContainer::Binary : TGltfContainer::Separate;
    settings.ImageExtension = options.TextureExtension ? options.TextureExtension() : std::string();
    settings.EmbedImages = options.EmbedTextures;
    settings.ImageFolders = {FolderPrefixOf(documentPath), FolderPrefixOf(sourcePath)};
    if (settings.ImageFolders[1] == settings.ImageFolders[0]) settings.ImageFolders.pop_back();
    // The .gltf names its buffer by the bare final name, found beside it wherever it is moved.
    const std::string bufferName(MtlLibraryNameBase(bufferPath));
    writer->WriteBehind(options.WriteBehind);
    if (hooks.CreationPath) {
        const std::string documentCreated = hooks.CreationPath(documentPath);
        writer->Open(documentCreated, binary ? std::string() : hooks.CreationPath(bufferPath), bufferName,
                     source, settings);
    } else {
        writer->Open(documentPath, bufferPath, bufferName, source, settings);
    }
    if (hooks.RunStarted) hooks.RunStarted();

    TGltfSink sink(*writer, *state);
    bool completed = true;
    if (options.Reading.Structured) {
        const std::uint64_t length = reader->TotalLength();
        const auto afterChunk = [&](std::uint64_t position) {
            if (hooks.ProcessPendingEvents) hooks.ProcessPendingEvents();
            if (hooks.ReportProgress) hooks.ReportProgress(ProgressPercentage(position, length));
            return hooks.StopRequested && hooks.StopRequested();
        };
        TStructuredGltfVisitor visitor(sink, *state, options, length, afterChunk);
        completed = WalkWorld(*reader, length, visitor);
    } else {
        const auto afterChunk = [&](std::uint64_t position) {
            if (hooks.ProcessPendingEvents) hooks.ProcessPendingEvents();
            if (hooks.ReportProgress)
                hooks.ReportProgress(ProgressPercentage(position, reader->TotalLength()));
            return hooks.StopRequested && hooks.StopRequested();
        };
        completed = WalkFlatToGltf(*reader, sink, *state, options, afterChunk);
    }
    reader->CloseSource();
    // A stopped run still ends its files as a whole document of the sectors read so far.
    const std::size_t materialCount = sink.Materials.size();
    writer->SetMaterials(std::move(sink.Materials));
    writer->Finish(ProgramTitle);
    state->Totals.FaceLines = writer->TrianglesWritten();
    state->Totals.MtlEntries = materialCount;
    if (hooks.RunFinished) hooks.RunFinished(state->Totals);
    return completed ? TRunOutcome::Completed : TRunOutcome::Stopped;
}

}  // namespace vantris
