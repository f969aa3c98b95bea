#include "Targets.h"

#include <map>
#include <vector>

#include "Conversion.h"
#include "Messages.h"
#include "TextureJobs.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace vantris::cli {

namespace {

using platform::FolderOf;

std::string NameOf(const std::string& path) { return std::string(platform::FileNameOf(path)); }

// A file as the system knows it: an existing file by device and inode; one still to be created
// by its folder's device and inode and its name there (the name a dangling symbolic link gives,
// in any letter case where the folder's file system takes any); by its path when not even the
// folder exists.
std::string IdentityOf(const std::string& path) {
    const auto text = [](const TFileIdentity& identity) {
        return std::to_string(identity.Device) + " " + std::to_string(identity.Inode);
    };
    if (const TFileIdentity file = platform::IdentityOfPath(path); file.Known) return "file " + text(file);
    const std::string created = platform::FollowLinks(path).Path;
    const std::string folderPath = FolderOf(created);
    if (const TFileIdentity folder = platform::IdentityOfPath(folderPath); folder.Known) {
        std::string name = NameOf(created);
        if (platform::NamesIgnoreCase(folderPath)) name = platform::FoldedName(name);
        return "name " + text(folder) + " " + name;
    }
    return "path " + created;
}

bool IsDirectory(const std::string& path) { return platform::IsDirectory(path); }

}  // namespace

std::string RefusedTargets(const TSettings& settings) {
    // Existing inputs by identity: a run must never write over a source or a dictionary a run
    // may be reading.
    struct TRead {
        const std::string* Path;
        bool Dictionary;  // given to --textures
    };
    std::map<std::string, TRead> reads;
    for (const std::string& source : settings.Sources) {
        const std::string identity = IdentityOf(source);
        if (identity.starts_with("file ")) reads.emplace(identity, TRead{&source, false});
    }
    for (const std::string& dictionary : settings.TextureDictionaries) {
        const std::string identity = IdentityOf(dictionary);
        if (identity.starts_with("file ")) reads.emplace(identity, TRead{&dictionary, true});
    }
    struct TWrite {
        const std::string* Source;
        std::string Path;
        bool Image;
    };
    std::map<std::string, TWrite> writes;  // by the identity of the file written
    const auto refusal = [&](const std::string& source, const std::string& path, bool image) -> std::string {
        const std::string identity = IdentityOf(path);
        const auto written = writes.emplace(identity, TWrite{&source, path, image});
        const TWrite& earlier = written.first->second;
        // The run itself refuses its own source, and an MTL target that is its OBJ target. The
        // images of two dictionaries that share a name are settled by the names' claims; one
        // dictionary given twice writes every image twice.
        const bool sameDictionary = image && earlier.Image &&
                                    IdentityOf(*earlier.Source) == IdentityOf(source) &&
                                    IdentityOf(source).starts_with("file ");
        if (!written.second && earlier.Source != &source && (!image || !earlier.Image || sameDictionary))
            return EscapedName(*earlier.Source) + " and " + EscapedName(source) + " would both write " +
                   EscapedName(earlier.Path) +
                   (earlier.Path == path ? "" : " (as " + EscapedName(path) + ")");
        const auto read = reads.find(identity);
        if (read != reads.end() && read->second.Path != &source)
            return EscapedName(source) + " would write " + EscapedName(path) + ", which is " +
                   (read->second.Dictionary ? "the dictionary " : "the source ") +
                   EscapedName(*read->second.Path) + (read->second.Dictionary ? " given to --textures" : "");
        return {};
    };
    for (const std::string& source : settings.Sources) {
        // A folder given as a source fails on its own, with what to give instead.
        if (IsDirectory(source)) continue;
        const std::string target = TargetFor(settings, source);
        // A dictionary's target only tells the folder its images go to.
        if (!IsDictionarySource(source) && (NameOf(target).empty() || IsDirectory(target)))
            return "the target " + EscapedName(target) + " of " + EscapedName(source) +
                   " is a directory; give a file name, or use -d DIR";
        if (IsDictionarySource(source)) {
            // Its images; a dictionary that cannot be read fails its own run.
            std::vector<std::string> names;
            try {
                names = TextureNamesOf(source);
            } catch (const TRunError&) {
            }
            for (const std::string& name : names)
                if (std::string refused = refusal(source, BesideTarget(target, PngNameFor(name)), true);
                    !refused.empty())
                    return refused;
            continue;
        }
        const TOutputPaths outputs = OutputPathsFor(settings, target);
        for (const std::string& path : {outputs.Primary, outputs.Secondary}) {
            if (path.empty()) continue;
            if (std::string refused = refusal(source, path, false); !refused.empty()) return refused;
        }
    }
    return {};
}

}  // namespace vantris::cli
