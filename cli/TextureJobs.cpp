#include "TextureJobs.h"

#include "CommandLine.h"
#include "Interruption.h"
#include "RunError.h"
#include "platform/FileSystem.h"
#include "textures/PngWriter.h"

namespace vantris::cli {

std::string PngNameFor(std::string_view textureName) {
    std::string name;
    for (const char c : textureName) {
        const bool refused = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                             std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        name += refused ? '_' : c;
    }
    // "." and ".." name folders, and Windows drops a name's trailing dots and blanks.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos || name.back() == ' ') name += '_';
    return name + ".png";
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

TOpenDictionary OpenDictionary(const std::string& path) {
    TOpenDictionary open;
    open.Path = path;
    open.Bytes = std::make_unique<textures::TFileBytes>(path);
    open.Dictionary = std::make_unique<textures::TTextureDictionary>(*open.Bytes);
    for (std::size_t i = 0; i < open.Dictionary->Count(); ++i)
        open.Names.push_back(open.Dictionary->NameOf(i));
    return open;
}

TTextureCatalogue::TTextureCatalogue(const std::vector<std::string>& paths) {
    std::unordered_map<std::string, std::size_t> byFile;
    for (const std::string& path : paths) {
        try {
            Dictionaries.push_back(OpenDictionary(path));
        } catch (const TRunError& error) {
            throw TRunError(error.what(), error.ErrorNumber(), path);
        }
        const TOpenDictionary& dictionary = Dictionaries.back();
        for (std::size_t i = 0; i < dictionary.Names.size(); ++i) {
            TCatalogueEntry entry{Dictionaries.size() - 1, i, PngNameFor(dictionary.Names[i])};
            const std::string name = FoldCase(dictionary.Names[i]);
            const std::string file = FoldCase(entry.FileName);
            const auto sameName = ByName.find(name);
            const auto sameFile = byFile.find(file);
            if (sameName != ByName.end() || sameFile != byFile.end()) {
                const TCatalogueEntry& first =
                    Entries[sameName != ByName.end() ? sameName->second : sameFile->second];
                LeftOut.push_back(path + ": texture \"" + dictionary.Names[i] +
                                  "\" is left out: " + Dictionaries[first.Dictionary].Path + " holds \"" +
                                  Dictionaries[first.Dictionary].Names[first.Texture] + "\" (" +
                                  first.FileName + "), given first");
                continue;
            }
            ByName.emplace(name, Entries.size());
            byFile.emplace(file, Entries.size());
            Entries.push_back(std::move(entry));
        }
    }
}

bool TTextureCatalogue::IsDictionary(const TFileIdentity& identity) const {
    for (const TOpenDictionary& dictionary : Dictionaries)
        if (platform::IdentityOfPath(dictionary.Path).SameFileAs(identity)) return true;
    return false;
}

const TCatalogueEntry* TTextureCatalogue::Find(std::string_view textureName) const {
    const auto found = ByName.find(FoldCase(textureName));
    return found == ByName.end() ? nullptr : &Entries[found->second];
}

textures::TTextureImage TTextureCatalogue::Decode(const TCatalogueEntry& entry) const {
    try {
        return Dictionaries[entry.Dictionary].Dictionary->Decode(entry.Texture);
    } catch (const TRunError& error) {
        throw TRunError(error.what(), error.ErrorNumber(), Dictionaries[entry.Dictionary].Path);
    }
}

bool TReplacedImages::Write(const std::string& path, const textures::TTextureImage& image) {
    // A folder of that name is never replaced, nor a file that is being read as a source.
    if (platform::IsDirectory(path))
        throw TRunError("File access denied (the target is a directory)", 0, path);
    const std::vector<std::uint8_t> png = textures::EncodePng(image);
    Outputs.push_back(std::make_unique<TReplacedOutputs>(path, std::string()));
    Targets.push_back(path);
    const std::string temporary = Outputs.back()->CreateTemporary(path);
    platform::TFileStatus status;
    const platform::TFileHandle file = platform::OpenForWriting(temporary, status);
    try {
        platform::WriteAll(file, png.data(), png.size(), path);
    } catch (...) {
        platform::CloseQuietly(file);
        throw;
    }
    platform::Close(file, path);
    return image.HasAlpha();
}

void TReplacedImages::Commit() {
    for (std::size_t i = 0; i < Outputs.size(); ++i) {
        try {
            Outputs[i]->Commit();
        } catch (...) {
            Discard();
            throw;
        }
    }
    Outputs.clear();
}

void TReplacedImages::Discard() {
    for (auto& output : Outputs) output->Discard();
    Outputs.clear();
}

TWorldImages::TWorldImages(const TTextureCatalogue& catalogue, const std::vector<TSurveyedTexture>& used,
                           const std::string& objPath, const std::string& source)
    : Catalogue(catalogue), ObjPath(objPath), Source(platform::IdentityOfPath(source)) {
    std::vector<std::string> missingNames;
    std::vector<std::vector<std::int32_t>> missingMaterials;
    for (const TSurveyedTexture& texture : used) {
        if (texture.Name.empty()) continue;
        if (const TCatalogueEntry* entry = catalogue.Find(texture.Name)) {
            if (std::find(Planned.begin(), Planned.end(), entry) == Planned.end()) Planned.push_back(entry);
            continue;
        }
        const auto known = std::find(missingNames.begin(), missingNames.end(), texture.Name);
        if (known == missingNames.end()) {
            missingNames.push_back(texture.Name);
            missingMaterials.push_back({texture.Material});
        } else {
            missingMaterials[static_cast<std::size_t>(known - missingNames.begin())].push_back(
                texture.Material);
        }
    }
    for (std::size_t i = 0; i < missingNames.size(); ++i) {
        std::string materials = missingMaterials[i].size() == 1 ? "material " : "materials ";
        for (std::size_t k = 0; k < missingMaterials[i].size(); ++k)
            materials += (k ? ", " : "") + std::to_string(missingMaterials[i][k]);
        Missing.push_back("no dictionary given holds the texture \"" + missingNames[i] + "\" (" + materials +
                          ")");
    }
    Alpha.assign(Planned.size(), false);
}

TWorldImages::~TWorldImages() { Discard(); }

void TWorldImages::Start() {
    if (!Planned.empty()) Thread = std::thread([this] { Work(); });
}

void TWorldImages::Work() {
    try {
        for (std::size_t i = 0; i < Planned.size() && !Abandon.load(std::memory_order_relaxed); ++i) {
            if (StopSignal() != 0) return;
            textures::TTextureImage image;
            try {
                image = Catalogue.Decode(*Planned[i]);
            } catch (...) {
                FailedInDictionary = true;
                throw;
            }
            const std::string path = BesideTarget(ObjPath, Planned[i]->FileName);
            // An image never replaces what the run reads, however the names lead there.
            const TFileIdentity target = platform::IdentityOfPath(path);
            if (target.SameFileAs(Source) || Catalogue.IsDictionary(target))
                throw TRunError("File access denied (the target is a file this run reads)", 0, path);
            Alpha[i] = Images.Write(path, image);
        }
    } catch (...) {
        Failure = std::current_exception();
    }
}

void TWorldImages::Finish() {
    if (Thread.joinable()) Thread.join();
    if (Failure) std::rethrow_exception(Failure);
}

void TWorldImages::Discard() {
    Abandon.store(true);
    if (Thread.joinable()) Thread.join();
    Images.Discard();
}

void TWorldImages::RewriteMtl(const std::string& path, const std::string& extension) const {
    platform::TFileStatus status;
    std::string text;
    {
        const platform::TFileHandle file = platform::OpenForReading(path, status);
        text.resize(status.Length);
        std::size_t done = 0;
        while (done < text.size()) {
            const std::size_t read = platform::ReadAt(file, text.data() + done, text.size() - done, done);
            if (read == 0) break;
            done += read;
        }
        text.resize(done);
        platform::CloseQuietly(file);
    }
    std::string rewritten;
    rewritten.reserve(text.size() + text.size() / 4);
    constexpr std::string_view MapLine = "map_Kd ";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string_view line(text.data() + at, end - at);
        at = end;
        if (line.starts_with(MapLine) && line.ends_with("\r\n")) {
            std::string_view name = line.substr(MapLine.size(), line.size() - MapLine.size() - 2);
            if (name.ends_with(extension)) {
                name.remove_suffix(extension.size());
                const TCatalogueEntry* entry = Catalogue.Find(name);
                const auto planned = entry ? std::find(Planned.begin(), Planned.end(), entry) : Planned.end();
                if (planned != Planned.end()) {
                    rewritten += "map_Kd " + entry->FileName + "\r\n";
                    if (Alpha[static_cast<std::size_t>(planned - Planned.begin())])
                        rewritten += "map_d " + entry->FileName + "\r\n";
                    continue;
                }
            }
        }
        rewritten += line;
    }
    const platform::TFileHandle file = platform::OpenForWriting(path, status);
    try {
        platform::EmptyFile(file, path);
        platform::WriteAll(file, rewritten.data(), rewritten.size(), path);
    } catch (...) {
        platform::CloseQuietly(file);
        throw;
    }
    platform::Close(file, path);
}

TDictionaryRun ConvertDictionary(const std::string& source, const std::string& target,
                                 const std::vector<std::size_t>& leftOut) {
    TDictionaryRun run;
    const textures::TFileBytes bytes(source);
    const textures::TTextureDictionary dictionary(bytes);
    const TFileIdentity sourceIdentity = platform::IdentityOfPath(source);
    TReplacedImages images;
    for (std::size_t i = 0; i < dictionary.Count(); ++i) {
        if (std::find(leftOut.begin(), leftOut.end(), i) != leftOut.end()) continue;
        if (StopSignal() != 0) {
            images.Discard();
            run.Stopped = true;
            return run;
        }
        const textures::TTextureImage image = dictionary.Decode(i);
        const std::string path = BesideTarget(target, PngNameFor(image.Name));
        if (platform::IdentityOfPath(path).SameFileAs(sourceIdentity))
            throw TRunError("File access denied (the target is the source itself)", 0, path);
        images.Write(path, image);
        ++run.Written;
    }
    images.Commit();
    return run;
}

}  // namespace vantris::cli
