#pragma once
// What a source is, told by its first bytes rather than its name, and the texture dictionary that
// lies beside a level.
#include <optional>
#include <string>

namespace vantris::cli {

enum class TSourceKind {
    Level,       // anything else: the run tells what it finds
    Dictionary,  // a Texture Dictionary chunk (0x16) first, whatever the extension
    Folder,
};

TSourceKind KindOfSource(const std::string& path);

// The texture dictionary beside a level: in its folder, the level's name without ".bsp" and
// with ".txd" or ".tdx", in any case ("park.bsp" finds "PARK.TXD"); a .txd before a .tdx.
// None when there is none.
std::optional<std::string> DictionaryBeside(const std::string& level);

}  // namespace vantris::cli
