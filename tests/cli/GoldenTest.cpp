// The bundled sample's outputs, byte for byte: each case of tests/golden/cases converts the
// sample with vantris-cli and compares every file written with the committed one, so that any
// change of output shows as a failure naming the file and where it first differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

struct TGoldenCase {
    std::string Name;
    std::vector<std::string> Args;
    std::string Problem;  // why the cases could not be read, for a case that only fails
};

// The command, as a person would type it.
std::string CommandOf(const TGoldenCase& golden) {
    std::string command = "vantris-cli";
    for (const std::string& arg : golden.Args) command += " " + arg;
    return command;
}

// Test names show the command rather than the record's bytes.
void PrintTo(const TGoldenCase& golden, std::ostream* out) { *out << CommandOf(golden); }

// The cases file's lines: blank lines and lines starting with '#' left out, then the case's name
// and its arguments, separated by blanks.
std::vector<TGoldenCase> ReadCases() {
    std::ifstream in(fs::path(VANTRIS_GOLDEN_DIR) / "cases");
    std::vector<TGoldenCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        TGoldenCase golden;
        if (!(words >> golden.Name) || golden.Name.front() == '#') continue;
        for (std::string arg; words >> arg;) golden.Args.push_back(arg);
        cases.push_back(std::move(golden));
    }
    if (cases.empty())
        cases.push_back(
            {"cases", {}, std::string("no case could be read from ") + VANTRIS_GOLDEN_DIR + "/cases"});
    return cases;
}

// A file's name and bytes, and whether it is text (one line at a time says more than an offset).
bool IsText(const std::string& name) {
    const std::string extension = fs::path(name).extension().string();
    return extension == ".obj" || extension == ".mtl" || extension == ".gltf";
}

// Up to `most` characters of `text` from `from` to the line's end, with CR shown as an escape.
std::string Excerpt(const std::string& text, std::size_t from, std::size_t most = 120) {
    std::string shown;
    for (std::size_t i = from; i < text.size() && i < from + most && text[i] != '\n'; ++i) {
        if (text[i] == '\r')
            shown += "\\r";
        else
            shown += text[i];
    }
    return shown;
}

// Where `actual` first differs from `expected`: the byte offset, and for text the line number
// with both lines; for other files the two bytes.
std::string FirstDifference(const std::string& name, const std::string& expected, const std::string& actual) {
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const std::size_t at = static_cast<std::size_t>(mismatch.first - expected.begin());
    std::ostringstream said;
    said << name << " differs from the committed file at byte " << at << " (committed " << expected.size()
         << " bytes, written " << actual.size() << ")";
    if (IsText(name)) {
        const std::size_t line =
            static_cast<std::size_t>(std::count(expected.begin(), mismatch.first, '\n')) + 1;
        const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t start = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
        // Long lines (a glTF document is one) are shown from a little before the difference.
        const std::size_t around = at - start > 60 ? at - 40 : start;
        said << ", line " << line << ":\n  committed: " << Excerpt(expected, around)
             << "\n  written:   " << Excerpt(actual, around);
    } else {
        char bytes[64];
        std::snprintf(bytes, sizeof bytes, ": committed 0x%02X, written 0x%02X",
                      at < expected.size() ? static_cast<unsigned char>(expected[at]) : 0u,
                      at < actual.size() ? static_cast<unsigned char>(actual[at]) : 0u);
        said << bytes;
        if (at >= expected.size()) said << " (past the committed end)";
        if (at >= actual.size()) said << " (past the written end)";
    }
    return said.str();
}

class GoldenTest : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(GoldenTest, WritesTheCommittedFilesByteForByte) {
    const TGoldenCase& golden = GetParam();
    ASSERT_TRUE(golden.Problem.empty()) << golden.Problem;
    const fs::path committed = fs::path(VANTRIS_GOLDEN_DIR) / golden.Name;
    ASSERT_TRUE(fs::is_directory(committed))
        << committed.string() << " does not exist; tools/refresh-golden " << golden.Name << " writes it";

    TScratchDirectory dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    const fs::path samples = fs::path(VANTRIS_SAMPLE_PATH).parent_path();
    fs::copy_file(samples / "sample.bsp", dir / "in" / "sample.bsp");
    fs::copy_file(samples / "sample.txd", dir / "in" / "sample.txd");
    const TProgramResult result = RunCli(golden.Args, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;

    const TListing expected = Listing(committed);
    const TListing written = Listing(dir / "out");
    std::vector<std::string> problems;
    for (const auto& [name, bytes] : expected) {
        const auto found =
            std::find_if(written.begin(), written.end(), [&](const auto& w) { return w.first == name; });
        if (found == written.end())
            problems.push_back(name + " was not written");
        else if (found->second != bytes)
            problems.push_back(FirstDifference(name, bytes, found->second));
    }
    for (const auto& [name, bytes] : written)
        if (std::none_of(expected.begin(), expected.end(), [&](const auto& e) { return e.first == name; }))
            problems.push_back(name + " was written (" + std::to_string(bytes.size()) +
                               " bytes), but the committed files have none of that name");
    if (problems.empty()) return;
    std::string report;
    for (const std::string& problem : problems) report += problem + "\n";
    ADD_FAILURE()
        << "case " << golden.Name << " (" << CommandOf(golden) << ") against " << committed.string() << ":\n"
        << report << "If the change of output is meant, tools/refresh-golden " << golden.Name
        << " rewrites the committed files from build/; review them with git diff before committing.";
}

INSTANTIATE_TEST_SUITE_P(Sample, GoldenTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<TGoldenCase>& golden) {
                             return golden.param.Name;
                         });

}  // namespace
}  // namespace vantris::testing
