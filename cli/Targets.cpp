#include "Targets.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ConvertFile.h"
#include "Messages.h"

namespace vantris::cli {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file as the system knows it: an existing file by device and inode; one still to be created
// by its folder's device and inode and its name there. Unknown when not even the folder exists.
struct TFileKey {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;  // empty for an existing file

    bool operator==(const TFileKey&) const = default;
};

std::optional<TFileKey> KeyOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return TFileKey{info.st_dev, info.st_ino, {}};
    if (::stat(FolderOf(path).c_str(), &info) == 0) return TFileKey{info.st_dev, info.st_ino, NameOf(path)};
    return std::nullopt;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string RefusedTargets(const TSettings& settings) {
    struct TWrite {
        const std::string* Source;
        std::string Path;
        std::optional<TFileKey> Key;
    };
    std::vector<TWrite> writes;
    for (const std::string& source : settings.Sources) {
        const std::string target = TargetFor(settings, source);
        if (NameOf(target).empty() || IsDirectory(target))
            return "the target " + EscapedName(target) + " of " + EscapedName(source) +
                   " is a directory; give a file name, or use -d DIR";
        const std::string obj = ObjPathFor(target);
        writes.push_back({&source, obj, KeyOf(obj)});
        writes.push_back({&source, MtlPathFor(obj), KeyOf(MtlPathFor(obj))});
    }
    std::vector<std::optional<TFileKey>> sourceKeys;
    for (const std::string& source : settings.Sources) sourceKeys.push_back(KeyOf(source));
    for (std::size_t i = 0; i < writes.size(); ++i) {
        for (std::size_t j = i + 1; j < writes.size(); ++j) {
            if (writes[i].Source == writes[j].Source) continue;
            const bool same = writes[i].Path == writes[j].Path || (writes[i].Key && writes[i].Key == writes[j].Key);
            if (same)
                return EscapedName(*writes[i].Source) + " and " + EscapedName(*writes[j].Source) +
                       " would both write " + EscapedName(writes[i].Path) +
                       (writes[i].Path == writes[j].Path ? "" : " (as " + EscapedName(writes[j].Path) + ")");
        }
        // A run must never write over a source, its own or another's that a run may be reading.
        for (std::size_t s = 0; s < settings.Sources.size(); ++s) {
            const std::string& source = settings.Sources[s];
            if (&source == writes[i].Source) continue;  // the run itself refuses its own source
            if (sourceKeys[s] && sourceKeys[s]->Name.empty() && sourceKeys[s] == writes[i].Key)
                return EscapedName(*writes[i].Source) + " would write " + EscapedName(writes[i].Path) +
                       ", which is the source " + EscapedName(source);
        }
    }
    return {};
}

int NameTooLong(const std::string& path) {
    if (path.size() >= PATH_MAX) return ENAMETOOLONG;
    const long limit = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    const long longest = limit > 0 ? limit : NAME_MAX;
    return NameOf(path).size() > static_cast<std::size_t>(longest) ? ENAMETOOLONG : 0;
}

}  // namespace vantris::cli
