#pragma once
// The files of a test: scratch directories, and whole files read and written in one call.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantris::testing {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Creates or empties the file and writes `bytes`; throws when that fails.
inline void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The names of a directory's entries, sorted.
inline std::vector<std::string> FileNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry below a directory, by its path from there, sorted: a file with its bytes, a link by
// what it names, a directory or anything else by its kind; what a run left anywhere shows.
using TListing = std::vector<std::pair<std::string, std::string>>;
inline TListing Listing(const std::filesystem::path& directory) {
    namespace fs = std::filesystem;
    TListing entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const fs::file_status status = entry.symlink_status();
        entries.emplace_back(entry.path().lexically_relative(directory).string(),
                             fs::is_symlink(status)        ? "-> " + fs::read_symlink(entry.path()).string()
                             : fs::is_regular_file(status) ? ReadWholeFile(entry.path())
                             : fs::is_directory(status)    ? "<dir>"
                                                           : "<special>");
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A fresh directory, removed with everything in it.
class TScratchDirectory {
public:
    // Of a random name, made by this call alone (create_directory says so). `inRam` puts it on
    // /dev/shm where there is one, for tests that write many files.
    explicit TScratchDirectory(bool inRam = false) {
        namespace fs = std::filesystem;
        const fs::path base =
            inRam && fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && Root.empty(); ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "vantris-test-%08x", static_cast<unsigned>(random()));
            if (fs::create_directory(base / name)) Root = base / name;
        }
        if (Root.empty()) throw std::runtime_error("no scratch directory");
        // Other users must reach the files in it (a fault test reads a source as one).
        fs::permissions(Root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    ~TScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return Root; }
    std::filesystem::path operator/(const std::string& name) const { return Root / name; }

private:
    std::filesystem::path Root;
};

}  // namespace vantris::testing
