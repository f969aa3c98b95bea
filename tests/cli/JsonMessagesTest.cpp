// --messages json, as a program that runs vantris-cli reads it: every line of standard output one
// JSON object, the progress, warnings, errors and results of the batch in order, the finished line
// last, nothing on standard error; and any name, however odd its bytes, a valid JSON string.
#include <gtest/gtest.h>

#include <sstream>

#include "CliRunner.h"
#include "DictionaryWriter.h"
#include "JsonMessages.h"
#include "MiniJson.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// Each line is parsed on its own, so output that is one JSON array or an object spread over
// several lines fails here. A line that does not parse is left out of the result, which can then
// be shorter than the output; callers check the size before indexing.
std::vector<TJson> JsonLines(const std::string& out) {
    std::vector<TJson> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        try {
            lines.push_back(TJsonReader(line).Document());
        } catch (const std::exception& error) {
            // A non-fatal failure: the test is marked failed, but the remaining lines are still
            // parsed, so every bad line gets reported.
            ADD_FAILURE() << "not one JSON object: " << line << " (" << error.what() << ")";
        }
    }
    return lines;
}

// Keeps the order of the output. The pointers lead into `lines`, so that vector must outlive the
// result and stay unchanged; passing a temporary would leave them dangling.
std::vector<const TJson*> OfType(const std::vector<TJson>& lines, const std::string& type) {
    std::vector<const TJson*> found;
    for (const TJson& line : lines)
        if (line["type"].String == type) found.push_back(&line);
    return found;
}

// One level that converts and one that fails, in the same run, so that each type of line appears
// and the final counts can be told apart.
TEST(JsonMessagesTest, BatchTellsEachFileAndEndsWithTheFinishedLine) {
    TScratchDirectory directory;
    const levelgen::TWorldSummary world = WriteWorld(directory / "good.bsp", {}, 3, 4);
    const std::string whole = ReadWholeFile(directory / "good.bsp");
    // The first half only, rounded down, so that reading it has to fail partway.
    WriteWholeFile(directory / "cut.bsp", whole.substr(0, whole.size() / 2));
    // A dictionary without the world's textures: a warning for each, the level still converts.
    levelgen::TGeneratedTexture other = levelgen::KnownTexture(levelgen::TRasterKind::C8888, 4, 4, 1);
    other.Name = "nothing_of_this_world";
    // The braces give the one texture as an address and a count.
    const std::vector<std::uint8_t> dictionary = levelgen::WriteTextureDictionary({&other, 1});
    WriteWholeFile(directory / "other.txd", std::string(dictionary.begin(), dictionary.end()));

    const TProgramResult result = RunCli({"--messages", "json", "-q", "-j", "1", "--format", "glb",
                                          "--textures", "other.txd", "good.bsp", "cut.bsp"},
                                         directory.Path());
    // One failed file is enough for status 1, even though the other was converted.
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "");
    const std::vector<TJson> lines = JsonLines(result.Out);
    // Stops here on empty output, since front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()["type"].String, "progress");
    EXPECT_EQ(lines.front()["files"].Unsigned(), 2u);
    // Both sources count, the damaged one with the size it has on disk: a level of 1001 bytes
    // would give 1001 + 500 = 1501.
    EXPECT_EQ(lines.front()["bytes_total"].Unsigned(), whole.size() + whole.size() / 2);

    // Only the first warning is examined; how many there are is left open. The progress line and
    // the warnings are expected despite -q.
    const auto warnings = OfType(lines, "warning");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ((*warnings[0])["source"].String, "good.bsp");
    // The warning of a dictionary that lacks the level's textures, its text as a person reads it.
    EXPECT_TRUE((*warnings[0])["message"].String.starts_with("good.bsp: "))
        << (*warnings[0])["message"].String;
    EXPECT_TRUE(Contains((*warnings[0])["message"].String, "other.txd")) << (*warnings[0])["message"].String;

    const auto converted = OfType(lines, "converted");
    ASSERT_EQ(converted.size(), 1u);
    const TJson& done = *converted[0];
    EXPECT_EQ(done["source"].String, "good.bsp");
    ASSERT_EQ(done["outputs"].Size(), 1u);
    EXPECT_EQ(done["outputs"][0].String, "good.glb");
    // The expected counts come from the generator's own summary, not from reading the level back.
    EXPECT_EQ(done["sectors"].Unsigned(), world.Sectors);
    EXPECT_EQ(done["vertices"].Unsigned(), world.Vertices);
    EXPECT_EQ(done["faces"].Unsigned(), world.Triangles);
    // The only texture in the dictionary belongs to no material of this level, so no image is
    // counted.
    EXPECT_EQ(done["images"].Unsigned(), 0u);

    const auto errors = OfType(lines, "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ((*errors[0])["source"].String, "cut.bsp");
    EXPECT_TRUE((*errors[0])["message"].String.starts_with("cut.bsp: cut short"))
        << (*errors[0])["message"].String;

    const TJson& last = lines.back();
    EXPECT_EQ(last["type"].String, "finished");
    EXPECT_EQ(last["files"].Unsigned(), 2u);
    EXPECT_EQ(last["converted"].Unsigned(), 1u);
    EXPECT_EQ(last["failed"].Unsigned(), 1u);
    // The three counts add up to the files given: 1 + 1 + 0 = 2.
    EXPECT_EQ(last["not_converted"].Unsigned(), 0u);
    // Together with the check of the last line, this rules out an earlier finished line.
    EXPECT_EQ(OfType(lines, "finished").size(), 1u);
}

// The dictionary is missing, so the run ends before any level is converted: the error names the
// dictionary as its source, and neither a progress nor a finished line accompanies it.
TEST(JsonMessagesTest, ABatchThatCannotStartTellsOneError) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    const TProgramResult result =
        RunCli({"--messages=json", "a.bsp", "--textures", "missing.txd"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "");
    const std::vector<TJson> lines = JsonLines(result.Out);
    ASSERT_EQ(lines.size(), 1u) << result.Out;
    EXPECT_EQ(lines[0]["type"].String, "error");
    EXPECT_EQ(lines[0]["source"].String, "missing.txd");
    EXPECT_TRUE(Contains(lines[0]["message"].String, "nothing converted")) << result.Out;
    EXPECT_FALSE(fs::exists(directory / "a.obj"));
}

// A wrong command line gives status 2, unlike the 1 of a failed conversion, and leaves standard
// output empty even where json was asked for, as in the third case.
TEST(JsonMessagesTest, UsageErrorsStayText) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"--messages", "xml", "a.bsp"}, "vantris-cli: --messages takes text or json, not 'xml'"},
        {{"a.bsp", "--messages"}, "vantris-cli: --messages needs text or json"},
        {{"--check", "--messages", "json", "a.bsp"},
         "vantris-cli: --messages json applies to conversions; --check tells its report as text"},
    };
    for (const auto& c : cases) {
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(result.Out, "");
        // Only the beginning is compared, so text after the message may change freely.
        EXPECT_TRUE(result.Err.starts_with(c.Err)) << result.Err;
    }
    // The default is the text for a person.
    const TProgramResult text = RunCli({"--messages", "text", "a.bsp"}, directory.Path());
    EXPECT_EQ(text.Status, 0);
    EXPECT_TRUE(text.Out.starts_with("a.bsp: wrote a.obj and a.obj.mtl (")) << text.Out;
}

TEST(JsonMessagesTest, AnyNameIsAValidJsonString) {
    const struct {
        std::string Name;
        // The whole literal, including its surrounding quotes.
        std::string Json;
        const char* Why;
    } cases[] = {
        {"park.bsp", "\"park.bsp\"", "plain ASCII as it is"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "quote and backslash escaped"},
        {std::string("\x01\n\x1f\x7f", 4), "\"\\u0001\\u000a\\u001f\\u007f\"", "control characters"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xb9", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xb9\"",
         "two-, three- and four-byte UTF-8 kept"},
        {"\xff", "\"\\ufffd\"", "a byte UTF-8 never has"},
        {"\x80x", "\"\\ufffdx\"", "a continuation byte alone"},
        {"\xc0\x80", "\"\\ufffd\\ufffd\"", "an overlong NUL"},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "a surrogate half"},
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", "past U+10FFFF"},
        {"\xe2\x82", "\"\\ufffd\\ufffd\"", "a sequence cut at the end"},
        {"\xe2(\xa1", "\"\\ufffd(\\ufffd\"", "a sequence broken in the middle"},
        {std::string("a\0b", 3), "\"a\\u0000b\"", "a NUL byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::JsonString(c.Name), c.Json) << c.Why;
}

}  // namespace
}  // namespace vantris::testing
