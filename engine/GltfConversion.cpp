#include "GltfConversion.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "AsciiCase.h"
#include "ProgramIdentity.h"
#include "handlers/ConversionState.h"
#include "output/gltf/GltfOutput.h"
#include "output/gltf/GltfWriter.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "stream/SourceReader.h"

namespace vantris {

std::string GltfPathFor(const std::string& targetPath, TOutputFormat format) {
    const std::string_view extension = format == TOutputFormat::Glb ? ".glb" : ".gltf";
    return EndsWithIgnoringAsciiCase(targetPath, extension) ? targetPath
                                                            : targetPath + std::string(extension);
}

std::string BinPathFor(const std::string& gltfPath) {
    const std::string stem =
        EndsWithIgnoringAsciiCase(gltfPath, ".gltf") ? gltfPath.substr(0, gltfPath.size() - 5) : gltfPath;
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
    settings.DictionaryImages = options.DictionaryImages;
    settings.SourceBytes = reader->TotalLength();
    settings.Warning = hooks.Warning;
    if (options.Reading.Structured) settings.Scale = options.Scale;
    settings.Unlit = options.Unlit;
    settings.ImageFolders = {platform::FolderPrefixOf(documentPath), platform::FolderPrefixOf(sourcePath)};
    if (settings.ImageFolders[1] == settings.ImageFolders[0]) settings.ImageFolders.pop_back();
    // The .gltf names its buffer by the bare final name, found beside it wherever it is moved.
    const std::string bufferName(platform::FileNameOf(bufferPath));
    writer->WriteBehind(options.WriteBehind);
    if (hooks.CreationPath) {
        writer->OpenExistingOnly(true);  // as for OBJ: the hook's files, never made again
        const std::string documentCreated = hooks.CreationPath(documentPath);
        writer->Open(documentCreated, binary ? std::string() : hooks.CreationPath(bufferPath), bufferName,
                     source, settings);
    } else {
        writer->Open(documentPath, bufferPath, bufferName, source, settings);
    }
    if (hooks.RunStarted) hooks.RunStarted();

    TGltfOutput output(*writer);
    bool completed = false;
    try {
        completed = WalkToOutput(*reader, output, *state, options, hooks);
    } catch (const TRunError& error) {
        // Damage in the source: the files still end as a whole document of the sectors read
        // before it (kept when the caller writes straight to the targets), and the damage is told.
        if (!error.Path().empty()) throw;
        reader->CloseSource();
        writer->SetMaterials(output.TakeMaterials());
        writer->ForgetDictionaryImages();
        writer->Finish(ProgramTitle);
        throw;
    }
    reader->CloseSource();
    // A stopped run still ends its files as a whole document of the sectors read so far.
    std::vector<TGltfMaterial> materials = output.TakeMaterials();
    state->Totals.MtlEntries = materials.size();
    writer->SetMaterials(std::move(materials));
    if (!completed) writer->ForgetDictionaryImages();
    writer->Finish(ProgramTitle);
    if (hooks.ImagesNotFound && !writer->ImagesNotFound().empty())
        hooks.ImagesNotFound(writer->ImagesNotFound());
    state->Totals.FaceLines = writer->TrianglesWritten();
    if (hooks.RunFinished) hooks.RunFinished(state->Totals);
    return completed ? TRunOutcome::Completed : TRunOutcome::Stopped;
}

}  // namespace vantris
