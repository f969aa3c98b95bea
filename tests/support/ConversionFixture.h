#pragma once
// Runs whole conversions on byte strings in a private temporary directory and reads back what
// they wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Conversion.h"
#include "ProgramIdentity.h"
#include "TestFiles.h"

namespace vantris::testing {

// Joins lines with CR LF after each, as both output files end their lines.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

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
    TScratchDirectory directory;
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
