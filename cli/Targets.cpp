#include "Targets.h"

#include <map>
#include <vector>

#include "Conversion.h"
#include "Messages.h"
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
        if (platform::NamesIgnoreCase(folderPath))
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return "name " + text(folder) + " " + name;
    }
    return "path " + created;
}

bool IsDirectory(const std::string& path) { return platform::IsDirectory(path); }

}  // namespace

std::string RefusedTargets(const TSettings& settings) {
    // Existing sources by identity: a run must never write over a source a run may be reading.
    std::map<std::string, const std::string*> sources;
    for (const std::string& source : settings.Sources) {
        const std::string identity = IdentityOf(source);
        if (identity.starts_with("file ")) sources.emplace(identity, &source);
    }
    struct TWrite {
        const std::string* Source;
        std::string Path;
    };
    std::map<std::string, TWrite> writes;  // by the identity of the file written
    for (const std::string& source : settings.Sources) {
        // A folder given as a source fails on its own, with what to give instead.
        if (IsDirectory(source)) continue;
        const std::string target = TargetFor(settings, source);
        if (NameOf(target).empty() || IsDirectory(target))
            return "the target " + EscapedName(target) + " of " + EscapedName(source) +
                   " is a directory; give a file name, or use -d DIR";
        const TOutputPaths outputs = OutputPathsFor(settings, target);
        for (const std::string& path : {outputs.Primary, outputs.Secondary}) {
            if (path.empty()) continue;
            const std::string identity = IdentityOf(path);
            // The run itself refuses its own source, and an MTL target that is its OBJ target.
            const auto written = writes.emplace(identity, TWrite{&source, path});
            const TWrite& earlier = written.first->second;
            if (!written.second && earlier.Source != &source)
                return EscapedName(*earlier.Source) + " and " + EscapedName(source) + " would both write " +
                       EscapedName(earlier.Path) +
                       (earlier.Path == path ? "" : " (as " + EscapedName(path) + ")");
            const auto read = sources.find(identity);
            if (read != sources.end() && read->second != &source)
                return EscapedName(source) + " would write " + EscapedName(path) + ", which is the source " +
                       EscapedName(*read->second);
        }
    }
    return {};
}

}  // namespace vantris::cli
