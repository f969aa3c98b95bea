/*
 * Turns the conversion options into the output paths and writer settings of a glTF run, and drives
 * the writer from opening to the closing of the document. Prepare fills the settings that Open
 * hands to the writer, so it has to run first. Sector data then goes through the output object
 * returned by Sectors, which shares that one writer. At the end, Finish or FinishAfterDamage moves
 * the gathered materials into the writer before the document is ended.
 */
#include "GltfConversion.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "AsciiCase.h"
#include "ProgramIdentity.h"
#include "output/gltf/GltfOutput.h"
#include "output/gltf/GltfWriter.h"
#include "platform/Paths.h"
#include "stream/SourceReader.h"

namespace vantris {

std::string GltfPathFor(const std::string& targetPath, TOutputFormat format) {
    const std::string_view extension = format == TOutputFormat::Glb ? ".glb" : ".gltf";
    return EndsWithIgnoringAsciiCase(targetPath, extension) ? targetPath
                                                            : targetPath + std::string(extension);
}

std::string BinPathFor(const std::string& gltfPath) {
    // Five is the length of ".gltf": "maps/a.GLTF" gives "maps/a.bin", while a path without that
    // ending keeps its whole name, so "a.obj" gives "a.obj.bin".
    const std::string stem =
        EndsWithIgnoringAsciiCase(gltfPath, ".gltf") ? gltfPath.substr(0, gltfPath.size() - 5) : gltfPath;
    return stem + ".bin";
}

namespace {

class TGltfRun : public TRunOutput {
public:
    TGltfRun(const std::string& sourcePath, const std::string& documentPath,
             const TConversionOptions& options, const TConversionHooks& hooks)
        : TRunOutput({documentPath,
                      options.Output == TOutputFormat::Glb ? std::string() : BinPathFor(documentPath)}),
          SourcePath(sourcePath),
          Options(options),
          Hooks(hooks) {}

    void Prepare(const TSourceReader& source) override {
        // The constructor leaves the companion path empty just for Glb, so an empty one selects
        // the single-file container.
        Settings.Container = Files.Companion.empty() ? TGltfContainer::Binary : TGltfContainer::Separate;
        Settings.ImageExtension = Options.TextureExtension ? Options.TextureExtension() : std::string();
        Settings.EmbedImages = Options.EmbedTextures;
        Settings.DictionaryImages = Options.DictionaryImages;
        Settings.SourceBytes = source.TotalLength();
        Settings.Warning = Hooks.Warning;
        // Other readings leave Options.Scale unused, and the setting keeps its default.
        if (Options.Reading.Structured) Settings.Scale = Options.Scale;
        Settings.Unlit = Options.Unlit;
        Settings.ImageFolders = {platform::FolderPrefixOf(Files.Model), platform::FolderPrefixOf(SourcePath)};
        // With model and source in the same folder, the second entry would only repeat the first.
        if (Settings.ImageFolders[1] == Settings.ImageFolders[0]) Settings.ImageFolders.pop_back();
    }

    void Open(const TRunFiles& created, bool existingOnly, const TFileIdentity& source) override {
        Writer->WriteBehind(Options.WriteBehind);
        Writer->OpenExistingOnly(existingOnly);
        // The .gltf names its buffer by the bare final name, found beside it wherever it is moved.
        Writer->Open(created.Model, created.Companion, std::string(platform::FileNameOf(Files.Companion)),
                     source, Settings);
    }

    TSectorOutput& Sectors() override { return Output; }

    void Finish(bool completed, TRunSummary& totals) override {
        // A stopped run still ends its files as a whole document of the sectors read so far.
        std::vector<TGltfMaterial> materials = Output.TakeMaterials();
        // Counted before the move below, which may leave the vector empty.
        totals.Materials = materials.size();
        Writer->SetMaterials(std::move(materials));
        if (!completed) Writer->ForgetDictionaryImages();
        Writer->Finish(ProgramTitle);
        // The hook is optional, and calling an empty one would throw.
        if (Hooks.ImagesNotFound && !Writer->ImagesNotFound().empty())
            Hooks.ImagesNotFound(Writer->ImagesNotFound());
        totals.FaceLines = Writer->TrianglesWritten();
    }

    // The files still end as a whole document of the sectors read before the damage (kept when
    // the caller writes straight to the targets), and the damage is told.
    bool EndsWholeAfterDamage() const override { return true; }
    void FinishAfterDamage() override {
        Writer->SetMaterials(Output.TakeMaterials());
        Writer->ForgetDictionaryImages();
        Writer->Finish(ProgramTitle);
    }

private:
    // These three are references to the caller's objects, which must outlive the run.
    const std::string& SourcePath;
    const TConversionOptions& Options;
    const TConversionHooks& Hooks;
    TGltfSettings Settings;
    std::unique_ptr<TGltfWriter> Writer = std::make_unique<TGltfWriter>();
    // Bound to *Writer, so it must stay declared after Writer: members are built in declaration
    // order and destroyed in reverse.
    TGltfOutput Output{*Writer};
};

}  // namespace

std::unique_ptr<TRunOutput> GltfRunOutput(const std::string& sourcePath, const std::string& targetPath,
                                          const TConversionOptions& options, const TConversionHooks& hooks) {
    return std::make_unique<TGltfRun>(sourcePath, GltfPathFor(targetPath, options.Output), options, hooks);
}

}  // namespace vantris
