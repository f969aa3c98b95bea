#pragma once
// Texture dictionaries on the command line: a .txd source written as one PNG per texture, and the
// --textures dictionaries whose images a world's materials use, written beside its model while the
// geometry is converted, with the MTL file or the glTF document naming them (or, embedded in a
// glTF buffer, copied there from their temporary files). Every image is written under a temporary
// name and renamed into place only when the whole run succeeded.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "output/gltf/GltfWriter.h"
#include "reading/Survey.h"
#include "OutputSet.h"
#include "platform/FileIdentity.h"
#include "textures/TextureDictionary.h"

namespace vantris::cli {

// A texture's PNG file name: its name with each character that a file name on Windows or Linux
// cannot hold (control characters, / \ : * ? " < > |) as "_", then ".png"; "_" for an empty name,
// and a "_" after a Windows device name (see platform::IsDeviceName), so the file is a file there.
std::string PngNameFor(std::string_view textureName);

// One open dictionary: its file and outline.
struct TOpenDictionary {
    std::string Path;
    std::unique_ptr<textures::TFileBytes> Bytes;
    std::unique_ptr<textures::TTextureDictionary> Dictionary;
    std::vector<std::string> Names;
    std::vector<std::uint32_t> SamplingFlags;  // each texture's filter and addressing
    // Each texture's damage, empty for one whose sizes and formats all hold: every texture is
    // checked before any takes a name, so that a damaged one never wins over a good one.
    std::vector<std::string> Damage;
    bool Damaged() const {
        return std::any_of(Damage.begin(), Damage.end(), [](const std::string& d) { return !d.empty(); });
    }
};

// Opens `path`, reads every texture's name and checks each texture; raises the run's error for a
// dictionary whose outline or a texture's name cannot be read.
TOpenDictionary OpenDictionary(const std::string& path);
// Every texture's name alone, in order, without checking the textures; raises as OpenDictionary.
std::vector<std::string> TextureNamesOf(const std::string& path);

struct TCatalogueEntry {
    std::size_t Dictionary = 0;
    std::size_t Texture = 0;
    std::string FileName;
};

// The --textures dictionaries, in the order given: the first good texture of a name (or of a PNG
// file name, in any case) wins; each later one is left out with a warning. A damaged texture wins
// only where no good one has its name (a run that needs it then fails), and each is warned of.
class TTextureCatalogue {
public:
    // Raises the run's error, with the dictionary as its path, when one cannot be read.
    explicit TTextureCatalogue(const std::vector<std::string>& paths);
    const TCatalogueEntry* Find(std::string_view textureName) const;
    // The entry whose PNG file is `fileName` (in any case).
    const TCatalogueEntry* FindByFileName(std::string_view fileName) const;
    // The entry's texture, read and checked; raises the run's error, with the dictionary as its path.
    std::unique_ptr<textures::TOpenTexture> Open(const TCatalogueEntry& entry) const;
    const std::string& NameOf(const TCatalogueEntry& entry) const {
        return Dictionaries[entry.Dictionary].Names[entry.Texture];
    }
    std::uint32_t SamplingFlagsOf(const TCatalogueEntry& entry) const {
        return Dictionaries[entry.Dictionary].SamplingFlags[entry.Texture];
    }
    std::size_t Size() const { return Entries.size(); }
    // The dictionaries, as given.
    std::vector<std::string> Paths() const;
    const std::vector<std::string>& Warnings() const { return LeftOut; }

private:
    std::vector<TOpenDictionary> Dictionaries;
    std::vector<TCatalogueEntry> Entries;
    // By texture name in ASCII lower case: RenderWare matches texture names without regard to case.
    std::unordered_map<std::string, std::size_t> ByName;
    std::unordered_map<std::string, std::size_t> ByFile;  // folded PNG file name
    std::vector<std::string> LeftOut;
    bool IsDamaged(const TCatalogueEntry& entry) const {
        return !Dictionaries[entry.Dictionary].Damage[entry.Texture].empty();
    }
};

// Runs `work(i)` for every i below `count` on `threads` threads, each taking the next index; an
// index's failure stops the others from starting more, and the failure of the lowest index is
// returned (empty when none failed), so that what is reported does not depend on timing.
class TImageQueue {
public:
    TImageQueue(std::size_t count, unsigned threads, std::function<void(std::size_t)> work);
    ~TImageQueue() { Abandon(); }
    // Stops taking indices and waits for the threads.
    void Abandon();
    // Waits for the threads; the lowest failed index's exception, if any.
    std::exception_ptr Wait();

private:
    void Run();

    std::size_t Count;
    std::function<void(std::size_t)> Work;
    std::atomic<std::size_t> Next{0};
    std::atomic<bool> Stop{false};
    std::mutex Mutex;
    std::size_t FailedIndex = SIZE_MAX;
    std::exception_ptr Failure;
    std::vector<std::thread> Threads;
};

// Threads for images beside `jobs` conversions at once: the cores that are not theirs, at least one.
unsigned ImageThreads(unsigned jobs);

// Encodes `texture` and writes it as a member of `set` for `path` (a scratch member for an image
// only copied into the model), a band of rows at a time; returns what its alpha holds, and the
// temporary's name.
textures::TAlphaKind WriteImage(TOutputSet& set, const std::string& path, TMemberRole role,
                                const textures::TOpenTexture& texture, std::string& temporary);

// The images one world's materials use, decoded and written on a thread of their own beside the
// model while its geometry is converted. A glTF writer asks for them by texture name.
class TWorldImages final : public TGltfImageSource {
public:
    // The images become members of `set`, the run's set. Images whose PNG name (folded) `leftOut`
    // holds are not written: another run of the batch writes them.
    TWorldImages(const TTextureCatalogue& catalogue, const std::vector<TSurveyedTexture>& used,
                 const std::string& modelPath, TOutputSet& set, unsigned threads,
                 const std::set<std::string>& leftOut = {});
    ~TWorldImages() override;
    // The images go into the glTF buffer: written to scratch members only, which the writer
    // copies. Called before Start.
    void EmbedInModel() { Embedding = true; }
    // A warning for each texture that no dictionary holds, naming its materials; one line when
    // they hold none of the world's textures.
    const std::vector<std::string>& Warnings() const { return Missing; }
    void Start();
    // Waits for the images; raises the run's error of the image that failed, if one did.
    void Finish();
    // Rewrites the MTL file at `path` (which `extension` followed each texture name in): each
    // map_Kd of a written image names its file, and an image with alpha adds map_d.
    void RewriteMtl(const std::string& path, const std::string& extension) const;
    // Whether the failure Finish raised was a dictionary's (named as a source) rather than an image's.
    bool DictionaryFailed() const { return FailedInDictionary; }
    // Stops the images still to be written; their files go with the set.
    void Abandon();
    std::size_t Count() const { return Planned.size(); }

private:
    bool Find(const std::string& textureName, TFound& found) const override;
    textures::TAlphaKind Wait(std::size_t key, std::string& pngPath) override;

private:
    void Write(std::size_t index);

    const TTextureCatalogue& Catalogue;
    std::string ModelPath;  // the images go beside it
    TOutputSet& Set;
    std::vector<const TCatalogueEntry*> Planned;
    std::unordered_map<const TCatalogueEntry*, std::size_t> PlannedIndex;  // its place in Planned
    // Of each planned image, once written (each thread writes its own entries).
    std::vector<textures::TAlphaKind> Alpha;
    std::vector<std::string> Temporaries;
    bool Embedding = false;
    std::vector<std::string> Missing;
    unsigned Threads;
    std::atomic<bool> FailedInDictionary{false};
    std::unique_ptr<TImageQueue> Queue;
};

// --check on a dictionary: each texture's name, size, pixel format and alpha. Not passed when the
// dictionary, or one of its textures, cannot be read.
struct TDictionaryReport {
    std::string Text;
    bool Passed = true;
};
TDictionaryReport DictionaryReport(const std::string& path);

// What a dictionary source's run did.
struct TDictionaryRun {
    bool Stopped = false;
    std::size_t Written = 0;
    std::string Folder;  // where the images went, as the user would write it
};

// Writes one PNG per texture of `source` into the folder of `target`, leaving out the textures
// whose indices `leftOut` holds; whole or nothing, as the members of one set. Raises the run's
// error (an output's names it).
TDictionaryRun ConvertDictionary(const std::string& source, const std::string& target,
                                 const std::vector<std::size_t>& leftOut, unsigned threads,
                                 const TBatchInputs& inputs);

}  // namespace vantris::cli
