#pragma once
// Runs whole conversions on byte strings in a private temporary directory and reads back what
// they wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ConvertFile.h"
#include "ProgramIdentity.h"

namespace vantris::testing {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Joins lines with CR LF after each, as both output files end their lines.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class TempDirectory {
public:
    // A fresh directory of a random name, made by this call alone (create_directory says so).
    TempDirectory() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "vantris-test-%08x", static_cast<unsigned>(random()));
            if (std::filesystem::create_directory(base / name)) {
                Root = base / name;
                return;
            }
        }
        throw std::runtime_error("no temporary directory");
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
    const std::filesystem::path& Path() const { return Root; }
    std::filesystem::path operator/(const std::string& name) const { return Root / name; }

private:
    std::filesystem::path Root;
};

struct TConversionResult {
    std::string ObjPath;
    std::string Obj;
    std::string Mtl;
    std::string Error;  // the run's message, empty when it succeeded
};

// The OBJ text a run writes before any chunk: the mtllib line holds the library's bare name.
inline std::string HeaderBlock(const std::string& objPath) {
    return CrLfLines({std::string("# Model created using Vantris v") + ProgramVersion + " by VantrisTeam",
                      "# https://vantris.invalid/", "",
                      "mtllib " + std::filesystem::path(objPath).filename().string() + ".mtl"});
}

// Converts `source` into <temp>/out.obj and returns both files and the message of a failure.
inline TConversionResult Convert(const std::string& source, const TConversionOptions& options = {},
                                 const TConversionHooks& hooks = {}) {
    TempDirectory directory;
    WriteWholeFile(directory / "level.bsp", source);
    TConversionResult result;
    result.ObjPath = (directory / "out.obj").string();
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "out").string(), options, hooks);
    } catch (const TRunError& error) {
        result.Error = error.what();
    }
    result.Obj = ReadWholeFile(directory / "out.obj");
    result.Mtl = ReadWholeFile(directory / "out.obj.mtl");
    return result;
}

// The OBJ text after the header block.
inline std::string Body(const TConversionResult& result) {
    const std::string header = HeaderBlock(result.ObjPath);
    if (result.Obj.compare(0, header.size(), header) != 0) return "<no header block>" + result.Obj;
    return result.Obj.substr(header.size());
}

}  // namespace vantris::testing
