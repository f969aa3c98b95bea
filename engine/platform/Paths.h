#pragma once
// Paths split into folder and name, written once. Two rules differ on purpose:
// - The file system's: "/" on POSIX; "\" and "/" on Windows, where a drive's ":" also ends the
//   name that a target is named after ("C:park.bsp" gives "park").
// - The mtllib line's: the text a 3D tool joins to the model's own folder, so every byte that
//   could end a folder's name there ends it: "\" and ":" everywhere, where the window's save
//   dialog puts them, and "/" too except on Windows, whose dialog never gives one.
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantris::platform {

#ifdef _WIN32
#ifndef PATH_MAX
#define PATH_MAX 260
#endif
// Names longer than these are refused by the system's own calls.
inline constexpr std::size_t LongestPath = PATH_MAX;
inline constexpr std::size_t LongestName = 255;
inline constexpr std::string_view PathSeparators = "\\/";
inline constexpr std::string_view NameEnds = "\\/:";
inline constexpr char PreferredSeparator = '\\';
inline constexpr std::string_view MtlLibrarySeparators = "\\:";
#else
inline constexpr std::size_t LongestPath = PATH_MAX;
inline constexpr std::size_t LongestName = NAME_MAX;
inline constexpr std::string_view PathSeparators = "/";
inline constexpr std::string_view NameEnds = "/";
inline constexpr char PreferredSeparator = '/';
inline constexpr std::string_view MtlLibrarySeparators = "\\:/";
#endif

// Everything after the last of `separators`: the whole path when it holds none.
inline std::string_view NameAfterLast(std::string_view path, std::string_view separators) {
    const auto end = path.find_last_of(separators);
    return end == std::string_view::npos ? path : path.substr(end + 1);
}

// The name of a file on this file system: everything after its last path separator.
inline std::string_view FileNameOf(std::string_view path) { return NameAfterLast(path, PathSeparators); }

// The name a target is named after: as FileNameOf, with a drive's ":" ending it too on Windows.
inline std::string_view BaseNameOf(std::string_view path) { return NameAfterLast(path, NameEnds); }

// The folder part of a path with its last separator: empty for a bare name.
inline std::string FolderPrefixOf(const std::string& path) {
    const auto end = path.find_last_of(PathSeparators);
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The folder that holds a path: "." for a bare name, "/" for a name in the root.
inline std::string FolderOf(const std::string& path) {
    const auto end = path.find_last_of(PathSeparators);
    if (end == std::string::npos) return ".";
    return end == 0 ? "/" : path.substr(0, end);
}

// The bare name of the library that the mtllib line of the model at `objPath` names.
inline std::string_view MtlLibraryNameBase(std::string_view objPath) {
    return NameAfterLast(objPath, MtlLibrarySeparators);
}

}  // namespace vantris::platform
