#include "Sources.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "AsciiCase.h"
#include "RunError.h"
#include "TextureJobs.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "textures/TextureDictionary.h"

namespace vantris::cli {

TSourceKind KindOfSource(const std::string& path) {
    switch (platform::KindOfPath(path)) {
        case platform::TFileKind::Directory:
            return TSourceKind::Folder;
        case platform::TFileKind::RegularFile:
            break;
        default:
            // A pipe is read once, by the run; a missing file fails with the run's own message.
            return TSourceKind::Level;
    }
    std::uint8_t first[4] = {};
    try {
        platform::TFileStatus status;
        const platform::TFileHandle file = platform::OpenForReading(path, status);
        std::size_t got = 0;
        // A regular file only: reading a pipe here would take bytes the run needs.
        if (status.IsRegularFile) got = platform::ReadAt(file, first, sizeof first, 0);
        platform::CloseQuietly(file);
        if (got < sizeof first) return TSourceKind::Level;
    } catch (const TRunError&) {
        return TSourceKind::Level;  // the run fails with its own message
    }
    std::uint32_t type = 0;
    std::memcpy(&type, first, sizeof type);
    return type == ChunkTextureDictionary ? TSourceKind::Dictionary : TSourceKind::Level;
}

std::optional<std::string> DictionaryBeside(const std::string& level) {
    const std::string folder = platform::FolderPrefixOf(level);
    std::string stem = AsciiLowerCase(platform::FileNameOf(level));
    if (stem.ends_with(".bsp")) stem.resize(stem.size() - 4);
    const std::vector<std::string> names = platform::FileNamesIn(folder);
    for (const char* extension : {".txd", ".tdx"}) {
        const std::string wanted = stem + extension;
        for (const std::string& name : names)
            if (EqualsIgnoringAsciiCase(name, wanted)) return folder + name;
    }
    return std::nullopt;
}

}  // namespace vantris::cli
