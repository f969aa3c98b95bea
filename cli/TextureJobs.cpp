/*
 * Turns the textures of texture dictionaries into PNG files, either those a level's materials use
 * or a whole dictionary at once. The catalogue opens the dictionaries and settles which texture
 * owns a name and a file name; the world's images are then planned from it, and queue threads
 * write them as temporaries of an output set. Start comes after planning, and Finish or Wait
 * before the stored alpha kinds are read, as the MTL rewrite does. A worker's exception is kept by
 * the queue and rethrown on the thread that waits. The dictionary report decodes textures the same
 * way but writes no files.
 */
#include "TextureJobs.h"

#include "AsciiCase.h"
#include "CommandLine.h"
#include "Interruption.h"
#include "Messages.h"
#include "RunError.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "textures/PngWriter.h"

namespace vantris::cli {

// Different textures can end with one file name, which is why the catalogue also keys its entries
// by file name: "a?b" and "a*b" both give "a_b.png". An empty name gives "_.png" and ".." gives
// ".._.png".
std::string PngNameFor(std::string_view textureName) {
    std::string name;
    for (const char c : textureName) {
        // The cast keeps bytes from 0x80 up: as a signed char they would be negative, pass for
        // control characters and turn into underscores.
        const bool refused = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                             std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        name += refused ? '_' : c;
    }
    // "." and ".." name folders, and Windows drops a name's trailing dots and blanks.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos || name.back() == ' ') name += '_';
    // "CON.png" would be the console there: "CON_.png" is a file.
    if (platform::IsDeviceName(name)) {
        // The underscore goes before the first dot and any blanks in front of it, so "con .x"
        // becomes "con_ .x.png". Without a dot, find gives npos and min makes the stem the whole
        // name.
        std::size_t stem = std::min(name.find('.'), name.size());
        while (stem > 0 && name[stem - 1] == ' ') --stem;
        name.insert(stem, 1, '_');
    }
    return name + ".png";
}

// Reads each header and tries each texture once, so damage is known before any image is planned. A
// TRunError from Open is recorded for that texture alone; an exception from the constructors or
// HeaderOf leaves the function and fails the whole dictionary.
TOpenDictionary OpenDictionary(const std::string& path) {
    TOpenDictionary open;
    open.Path = path;
    // The bytes are made first because the dictionary is built on them, and both live on the heap,
    // so their addresses stay the same when the struct is moved into the catalogue's list.
    open.Bytes = std::make_unique<textures::TFileBytes>(path);
    open.Dictionary = std::make_unique<textures::TTextureDictionary>(*open.Bytes);
    // Names, SamplingFlags and Damage run in parallel: each pass adds one element to all three, so
    // a texture's index works for any of them.
    for (std::size_t i = 0; i < open.Dictionary->Count(); ++i) {
        textures::TTextureImage header = open.Dictionary->HeaderOf(i);
        open.Names.push_back(std::move(header.Name));
        open.SamplingFlags.push_back(header.SamplingFlags);
        try {
            // The opened texture is dropped at once; only whether Open throws matters here. An
            // empty Damage text stands for a texture that opened.
            open.Dictionary->Open(i);
            open.Damage.emplace_back();
        } catch (const TRunError& error) {
            open.Damage.emplace_back(error.what());
        }
    }
    return open;
}

// Gives the names in dictionary order, repeats included, without opening a texture. Damaged
// textures are therefore named too, and errors go to the caller.
std::vector<std::string> TextureNamesOf(const std::string& path) {
    const textures::TFileBytes bytes(path);
    const textures::TTextureDictionary dictionary(bytes);
    std::vector<std::string> names;
    names.reserve(dictionary.Count());
    for (std::size_t i = 0; i < dictionary.Count(); ++i) names.push_back(dictionary.HeaderOf(i).Name);
    return names;
}

// An entry is reachable by its lower-case texture name and by its folded file name, and both maps
// hold its index in Entries. A texture gets an entry of its own only when both keys are free;
// otherwise the first given stays, unless it is damaged and the newcomer is good.
TTextureCatalogue::TTextureCatalogue(const std::vector<std::string>& paths) {
    std::vector<TCatalogueEntry> damagedEntries;
    for (const std::string& path : paths) {
        try {
            Dictionaries.push_back(OpenDictionary(path));
        } catch (const TRunError& error) {
            throw error.At(path);
        }
        const TOpenDictionary& dictionary = Dictionaries.back();
        for (std::size_t i = 0; i < dictionary.Names.size(); ++i) {
            TCatalogueEntry entry{Dictionaries.size() - 1, i, PngNameFor(dictionary.Names[i])};
            const std::string name = AsciiLowerCase(dictionary.Names[i]);
            const std::string file = platform::FoldedName(entry.FileName);
            const bool damaged = !dictionary.Damage[i].empty();
            if (damaged) damagedEntries.push_back(entry);
            const auto sameName = ByName.find(name);
            const auto sameFile = ByFile.find(file);
            if (sameName == ByName.end() && sameFile == ByFile.end()) {
                ByName.emplace(name, Entries.size());
                ByFile.emplace(file, Entries.size());
                Entries.push_back(std::move(entry));
                continue;
            }
            const std::size_t clash = sameName != ByName.end() ? sameName->second : sameFile->second;
            // False when the name belongs to one entry and the file name to another, say entries 2
            // and 5. Taking over entry 2 would then leave entry 5 with the same file name, so the
            // newcomer is left out instead.
            const bool oneClash =
                sameName == ByName.end() || sameFile == ByFile.end() || sameName->second == sameFile->second;
            // A good texture takes the place of a damaged one given before it.
            if (!damaged && oneClash && IsDamaged(Entries[clash])) {
                const TCatalogueEntry& earlier = Entries[clash];
                // Both old keys go before the entry is overwritten, since they are worked out from
                // it and may differ from the new ones: a good "a*b" replacing a damaged "a?b"
                // shares the file name but not the texture name. The index stays the same, so the
                // maps' other values remain right.
                ByName.erase(AsciiLowerCase(Dictionaries[earlier.Dictionary].Names[earlier.Texture]));
                ByFile.erase(platform::FoldedName(earlier.FileName));
                ByName[name] = clash;
                ByFile[file] = clash;
                Entries[clash] = std::move(entry);
                continue;
            }
            if (damaged) continue;  // warned of below
            const TCatalogueEntry& first = Entries[clash];
            LeftOut.push_back(path + ": texture \"" + dictionary.Names[i] +
                              "\" is left out: " + Dictionaries[first.Dictionary].Path + " holds \"" +
                              Dictionaries[first.Dictionary].Names[first.Texture] + "\" (" + first.FileName +
                              "), given first");
        }
    }
    // Every damaged texture is told of, whether a good one took its name or it is the only one.
    for (const TCatalogueEntry& damaged : damagedEntries) {
        // Done after all dictionaries are read, because a later good texture can still displace a
        // damaged one. Find may then give null, when the good texture shared only the file name;
        // the damaged one counts as left out.
        const TOpenDictionary& dictionary = Dictionaries[damaged.Dictionary];
        const TCatalogueEntry* kept = Find(dictionary.Names[damaged.Texture]);
        const bool used = kept && kept->Dictionary == damaged.Dictionary && kept->Texture == damaged.Texture;
        LeftOut.push_back(dictionary.Path + ": texture \"" + dictionary.Names[damaged.Texture] + "\"" +
                          (used ? " cannot be written: " : " is left out: ") +
                          dictionary.Damage[damaged.Texture]);
    }
}

std::vector<std::string> TTextureCatalogue::Paths() const {
    std::vector<std::string> paths;
    for (const TOpenDictionary& dictionary : Dictionaries) paths.push_back(dictionary.Path);
    return paths;
}

// The pointer leads into Entries, and TWorldImages keeps such pointers as map keys, so Entries
// must not change once the catalogue is built. Null when no texture has the name.
const TCatalogueEntry* TTextureCatalogue::Find(std::string_view textureName) const {
    const auto found = ByName.find(AsciiLowerCase(textureName));
    return found == ByName.end() ? nullptr : &Entries[found->second];
}

const TCatalogueEntry* TTextureCatalogue::FindByFileName(std::string_view fileName) const {
    const auto found = ByFile.find(platform::FoldedName(fileName));
    return found == ByFile.end() ? nullptr : &Entries[found->second];
}

// Adds the dictionary's path to the error, as the texture index alone would not tell which of
// several dictionaries failed.
std::unique_ptr<textures::TOpenTexture> TTextureCatalogue::Open(const TCatalogueEntry& entry) const {
    try {
        return Dictionaries[entry.Dictionary].Dictionary->Open(entry.Texture);
    } catch (const TRunError& error) {
        throw error.At(Dictionaries[entry.Dictionary].Path);
    }
}

TImageQueue::TImageQueue(std::size_t count, unsigned threads, std::function<void(std::size_t)> work)
    : Count(count), Work(std::move(work)) {
    // At least one thread but no more than there are images: 8 threads for 3 images start 3, 0
    // threads start 1, and no images start none. The work may begin before this constructor
    // returns.
    const std::size_t started = std::min<std::size_t>(std::max(1u, threads), count);
    for (std::size_t i = 0; i < started; ++i) Threads.emplace_back([this] { Run(); });
}

// Indexes are handed out in rising order, and one that is taken is always worked, since Stop is
// looked at only before taking the next. A failure thus stops new images but not those under way.
void TImageQueue::Run() {
    for (;;) {
        if (Stop.load(std::memory_order_relaxed)) return;
        const std::size_t index = Next.fetch_add(1);
        if (index >= Count) return;
        try {
            Work(index);
        } catch (...) {
            std::lock_guard lock(Mutex);
            // Several workers can fail before they see Stop. Every index below a failed one was
            // already taken and runs to its end, so keeping the lowest makes the reported error
            // independent of thread timing.
            if (index < FailedIndex) {
                FailedIndex = index;
                Failure = std::current_exception();
            }
            Stop.store(true);
        }
    }
}

// Images under way are still finished before this returns, and a stored failure is not passed on.
void TImageQueue::Abandon() {
    Stop.store(true);
    Wait();
}

// Joining first is what lets Failure be read without the mutex. Threads already joined are
// skipped, so a second call returns the same result; null means no work threw.
std::exception_ptr TImageQueue::Wait() {
    for (std::thread& thread : Threads)
        if (thread.joinable()) thread.join();
    return Failure;
}

// Shares the processors among the jobs run side by side: 16 processors and 4 jobs give 4 threads
// each, while 4 and 8 divide to 0 and are raised to 1.
unsigned ImageThreads(unsigned jobs) {
    const unsigned cores = platform::AvailableProcessors();
    return std::max(1u, cores / std::max(1u, jobs));
}

namespace {

// PNG bytes straight into an open file.
class TPngFile final : public textures::TPngSink {
public:
    // Borrows both the handle and the path: the caller closes the file, and the path string must
    // outlive this object.
    TPngFile(platform::TFileHandle file, const std::string& path) : File(file), Path(path) {}
    void Write(const std::uint8_t* bytes, std::size_t count) override {
        platform::WriteAll(File, bytes, count, Path);
    }

private:
    platform::TFileHandle File;
    const std::string& Path;
};

}  // namespace

// Writes to a temporary made by the set and leaves committing to the set's owner. The temporary's
// name is handed out before any pixel is written, while the write calls are given the final path.
textures::TAlphaKind WriteImage(TOutputSet& set, const std::string& path, TMemberRole role,
                                const textures::TOpenTexture& texture, std::string& temporary) {
    temporary = set.CreateTemporary(path, role);
    platform::TFileStatus status;
    const platform::TFileHandle file = platform::OpenForWriting(temporary, status, true);
    textures::TAlphaKind alpha;
    try {
        TPngFile png(file, path);
        alpha = textures::WritePng(textures::RowsOf(texture.Raster), png);
    } catch (...) {
        platform::CloseQuietly(file);
        throw;
    }
    platform::Close(file, path);
    return alpha;
}

// Only plans: it sorts the level's textures into Planned and Missing, and no thread runs until
// Start. The catalogue must outlive this object, since Planned points at its entries.
TWorldImages::TWorldImages(const TTextureCatalogue& catalogue, const std::vector<TSurveyedTexture>& used,
                           const std::string& modelPath, TOutputSet& set, unsigned threads,
                           const std::set<std::string>& leftOut)
    : Catalogue(catalogue), ModelPath(modelPath), Set(set), Threads(threads) {
    // Each name once (the survey grouped them): a list of millions of repeats costs one lookup.
    for (const TSurveyedTexture& texture : used) {
        if (texture.Name.empty()) continue;
        if (const TCatalogueEntry* entry = catalogue.Find(texture.Name)) {
            // Matched by folded file name, not texture name. Such a texture is neither planned nor
            // reported missing.
            if (leftOut.contains(platform::FoldedName(entry->FileName))) continue;
            // Names that differ only in letter case lead to one entry, which is planned once. The
            // stored number is the entry's position in Planned, and serves as the index into Alpha
            // and Temporaries and as the key given out by Find.
            if (PlannedIndex.try_emplace(entry, Planned.size()).second) Planned.push_back(entry);
            continue;
        }
        std::string materials = texture.MaterialCount == 1 ? "material " : "materials ";
        for (std::size_t k = 0; k < texture.FirstMaterials.size(); ++k)
            materials += (k ? ", " : "") + std::to_string(texture.FirstMaterials[k]);
        if (texture.MaterialCount > texture.FirstMaterials.size())
            materials +=
                " and " + std::to_string(texture.MaterialCount - texture.FirstMaterials.size()) + " more";
        Missing.push_back("no dictionary given holds the texture \"" + texture.Name + "\" (" + materials +
                          ")");
    }
    // A dictionary of another level (or none of this one's names) is one finding, not one a texture.
    if (Planned.empty() && Missing.size() > 1) {
        // One message replaces the list gathered so far. The paths are joined as "A, B and C", and
        // Missing.size() is still the old count when the text is built, because the assignment
        // comes last.
        const std::vector<std::string> paths = catalogue.Paths();
        std::string dictionaries;
        for (std::size_t i = 0; i < paths.size(); ++i)
            dictionaries += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
        constexpr std::size_t NamesTold = 6;
        std::string names;
        std::size_t told = 0;
        for (const TSurveyedTexture& texture : used) {
            if (texture.Name.empty()) continue;
            if (told == NamesTold) {
                names += ", ...";
                break;
            }
            names += (told++ ? ", " : "") + texture.Name;
        }
        Missing = {dictionaries + (paths.size() == 1 ? " holds" : " hold") + " none of the " +
                   std::to_string(Missing.size()) + " textures the level's materials use (" + names +
                   "); the model names their image files, which are not written"};
    }
    // Sized before the threads start, as each worker stores into its own element without a lock;
    // resizing later would move elements under them.
    Alpha.assign(Planned.size(), textures::TAlphaKind::Opaque);
    Temporaries.resize(Planned.size());
}

// The workers use this object's members, so they have to be joined before those are destroyed.
TWorldImages::~TWorldImages() { Abandon(); }

void TWorldImages::Start() {
    Queue = std::make_unique<TImageQueue>(Planned.size(), Threads, [this](std::size_t i) { Write(i); });
}

// Runs on the queue's threads. After a stop signal it returns without an error, leaving the alpha
// kind opaque and the temporary's name empty, so a queue that ended without failure does not prove
// that every image was written.
void TWorldImages::Write(std::size_t index) {
    if (StopSignal() != 0) return;
    std::unique_ptr<textures::TOpenTexture> image;
    try {
        image = Catalogue.Open(*Planned[index]);
    } catch (...) {
        // Set only for errors in opening the texture, which tells them from errors in writing the
        // PNG; both reach the waiting thread as exceptions.
        FailedInDictionary.store(true);
        throw;
    }
    const std::string path = BesideTarget(ModelPath, Planned[index]->FileName);
    Alpha[index] = WriteImage(Set, path, Embedding ? TMemberRole::Scratch : TMemberRole::Image, *image,
                              Temporaries[index]);
}

// An unknown name gives a null entry, which is never a key of PlannedIndex, so the function
// returns before the entry is dereferenced. A texture in the catalogue that was not planned gives
// false too.
bool TWorldImages::Find(const std::string& textureName, TFound& found) const {
    const TCatalogueEntry* entry = Catalogue.Find(textureName);
    const auto planned = PlannedIndex.find(entry);
    if (planned == PlannedIndex.end()) return false;
    found.Key = planned->second;
    found.Name = Catalogue.NameOf(*entry);
    found.FileName = entry->FileName;
    found.SamplingFlags = Catalogue.SamplingFlagsOf(*entry);
    return true;
}

// Waits for the whole queue, not just the image asked for, and rethrows its failure. The path is
// filled only when embedding, where the PNG is a scratch file to be read back; otherwise it is
// empty.
textures::TAlphaKind TWorldImages::Wait(std::size_t key, std::string& pngPath) {
    Finish();
    pngPath = Embedding ? Temporaries[key] : std::string();
    return Alpha[key];
}

// Does nothing before Start. The failure stays with the queue, so each later call throws it again.
void TWorldImages::Finish() {
    if (!Queue) return;
    if (const std::exception_ptr failure = Queue->Wait()) std::rethrow_exception(failure);
}

void TWorldImages::Abandon() {
    if (Queue) Queue->Abandon();
}

// Call it after Finish, since it reads the alpha kinds. With the extension ".tga", "map_Kd
// wall.tga" becomes "map_Kd wall.png" if that texture is planned, followed by "map_d wall.png" if
// it is not opaque. Other lines are copied byte for byte.
void TWorldImages::RewriteMtl(const std::string& path, const std::string& extension) const {
    platform::TFileStatus status;
    std::string text;
    {
        const platform::TFileHandle file = platform::OpenForReading(path, status);
        text.resize(status.Length);
        std::size_t done = 0;
        // A read may return fewer bytes than asked for, so it goes on until the length is reached
        // or a read gives 0; the text is then cut to what was really read.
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
        // A last line without a line break runs to the end of the text; it fails the ends_with
        // test below and is copied as it stands.
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string_view line(text.data() + at, end - at);
        at = end;
        if (line.starts_with(MapLine) && line.ends_with("\r\n")) {
            std::string_view name = line.substr(MapLine.size(), line.size() - MapLine.size() - 2);
            if (name.ends_with(extension)) {
                name.remove_suffix(extension.size());
                const TCatalogueEntry* entry = Catalogue.Find(name);
                // The structured reading writes a name's control characters as its file name has them.
                if (!entry) entry = Catalogue.FindByFileName(PngNameFor(name));
                const auto planned = PlannedIndex.find(entry);
                if (planned != PlannedIndex.end()) {
                    rewritten += "map_Kd " + entry->FileName + "\r\n";
                    if (Alpha[planned->second] != textures::TAlphaKind::Opaque)
                        rewritten += "map_d " + entry->FileName + "\r\n";
                    continue;
                }
            }
        }
        rewritten += line;
    }
    const platform::TFileHandle file = platform::OpenForWriting(path, status, true);  // just written
    try {
        platform::EmptyFile(file, path);
        platform::WriteAll(file, rewritten.data(), rewritten.size(), path);
    } catch (...) {
        platform::CloseQuietly(file);
        throw;
    }
    platform::Close(file, path);
}

// Damage to one texture is put on that texture's line and the loop goes on, while an error in the
// file or its directory ends the list. Either clears Passed instead of reaching the caller as a
// TRunError.
TDictionaryReport DictionaryReport(const std::string& path) {
    TDictionaryReport report;
    std::string& text = report.Text;
    // Names from the command line and from the file alike: no byte of theirs drives the terminal.
    text = EscapedName(path) + "\n";
    try {
        const textures::TFileBytes bytes(path);
        const textures::TTextureDictionary dictionary(bytes);
        text += "  bytes:           " + std::to_string(bytes.Length()) + "\n";
        text += "  textures:        " + std::to_string(dictionary.Count()) + "\n";
        for (std::size_t i = 0; i < dictionary.Count(); ++i) {
            std::string line;
            try {
                // Checked and read a band of rows at a time: never held whole.
                const std::unique_ptr<textures::TOpenTexture> texture = dictionary.Open(i);
                const textures::TTextureImage& image = texture->Header;
                const textures::TAlphaKind alpha = texture->Raster.AlphaKind();
                // Assigned only after the pixels have been gone through for the alpha kind, so a
                // texture that fails on the way gets the error line alone.
                line = EscapedName(image.Name) + ": " + std::to_string(image.Width) + " x " +
                       std::to_string(image.Height) + ", " + image.Format + ", " +
                       (alpha == textures::TAlphaKind::Opaque   ? "opaque"
                        : alpha == textures::TAlphaKind::Cutout ? "alpha cut-out (0 or 255)"
                                                                : "alpha graded");
            } catch (const TRunError& error) {
                report.Passed = false;
                line = EscapedName(dictionary.NameOf(i)) + ": " + DescribeRunError(error, true);
            }
            text += "    " + line + "\n";
        }
    } catch (const TRunError& error) {
        report.Passed = false;
        text += "  damaged:         " + DescribeRunError(error, true) + "\n";
    }
    return report;
}

// Writes all chosen textures or none: the images stay temporaries until Commit, and a failure or a
// stop signal discards them all. leftOut holds indexes into the dictionary, not names.
TDictionaryRun ConvertDictionary(const std::string& source, const std::string& target,
                                 const std::vector<std::size_t>& leftOut, unsigned threads,
                                 const TBatchInputs& inputs) {
    TDictionaryRun run;
    const textures::TFileBytes bytes(source);
    const textures::TTextureDictionary dictionary(bytes);
    // The queue counts from 0 without gaps, so this list maps its numbers to dictionary indexes:
    // with 4 textures and index 1 left out, it holds 0, 2, 3.
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < dictionary.Count(); ++i)
        if (std::find(leftOut.begin(), leftOut.end(), i) == leftOut.end()) written.push_back(i);
    TOutputSet images(inputs, source);
    std::atomic<bool> stopped{false};
    TImageQueue queue(written.size(), threads, [&](std::size_t k) {
        if (StopSignal() != 0) {
            stopped.store(true);
            return;
        }
        const std::unique_ptr<textures::TOpenTexture> image = dictionary.Open(written[k]);
        std::string temporary;
        WriteImage(images, BesideTarget(target, PngNameFor(image->Header.Name)), TMemberRole::Image, *image,
                   temporary);
    });
    // All workers must have ended before the set is discarded or committed, as they add
    // temporaries to it. A failure goes before a stop signal, so it is thrown even when both
    // happened.
    if (const std::exception_ptr failure = queue.Wait()) {
        images.Discard();
        std::rethrow_exception(failure);
    }
    // The signal is asked for again because it may have come after the last worker checked it;
    // nothing has been committed yet at this point.
    if (stopped.load() || StopSignal() != 0) {
        images.Discard();
        run.Stopped = true;
        return run;
    }
    images.Commit();
    run.Written = written.size();
    return run;
}

}  // namespace vantris::cli
