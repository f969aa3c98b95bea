/*
 * Builds each message as one string holding a single JSON object, with no line break of its own. A
 * builder opens the object with its type, appends fields that each bring their own leading comma,
 * and adds the closing brace last. Text values pass through JsonString, counts through AppendField
 * and times through AppendSeconds. Only Tell writes to the console; the other functions return the
 * line to their caller.
 */
#include "JsonMessages.h"

#include <cstdint>
#include <cstdio>

#include "output/Utf8.h"

namespace vantris::cli {

namespace {

// The comma comes first, so a field must already stand in the object. The name is copied unescaped
// and must need no escaping: "files" with 3 adds ,"files":3.
void AppendField(std::string& line, std::string_view name, std::uint64_t value) {
    line += ",\"";
    line += name;
    line += "\":";
    line += std::to_string(value);
}

void AppendSeconds(std::string& line, double seconds) {
    char text[48];
    // A negative time is written as 0.000, and 1.23456 as 1.235.
    std::snprintf(text, sizeof text, ",\"seconds\":%.3f", seconds < 0 ? 0.0 : seconds);
    line += text;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json;
    json.reserve(text.size() + 2);
    json += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Where char is signed, a byte such as 0xC3 would be negative and miss the test below.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(text, i)) {
                json.append(text.substr(i, length));
                i += length;
            } else {
                json += "\\ufffd";
                ++i;
            }
            continue;
        }
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += static_cast<char>(byte);
        }
        ++i;
    }
    json += '"';
    return json;
}

std::string JsonMessage(TMessageKind kind, std::string_view source, std::string_view message) {
    std::string line = kind == TMessageKind::Warning ? "{\"type\":\"warning\"" : "{\"type\":\"error\"";
    if (!source.empty()) line += ",\"source\":" + JsonString(source);
    line += ",\"message\":" + JsonString(message) + "}";
    return line;
}

void Tell(TConsole& console, TMessageForm form, TMessageKind kind, std::string_view source,
          std::string_view text) {
    if (form == TMessageForm::Json) {
        console.Out(JsonMessage(kind, source, text));
        return;
    }
    // The plain form leaves `source` out, so `text` must name the file itself if the reader is to
    // see it.
    std::string line = kind == TMessageKind::Warning ? "vantris-cli: warning: " : "vantris-cli: ";
    line += text;
    console.Err(line);
}

std::string JsonProgress(const TProgressFrame& frame) {
    std::string line = "{\"type\":\"progress\"";
    AppendField(line, "bytes_done", frame.BytesDone);
    AppendField(line, "bytes_total", frame.BytesTotal);
    AppendField(line, "files_done", frame.FilesDone);
    AppendField(line, "files", frame.Files);
    AppendSeconds(line, frame.Seconds);
    return line + "}";
}

std::string JsonConverted(std::string_view source, const std::vector<std::string>& outputs,
                          const TRunSummary& summary, std::size_t images, double seconds) {
    std::string line = "{\"type\":\"converted\",\"source\":" + JsonString(source) + ",\"outputs\":[";
    bool first = true;
    for (const std::string& output : outputs) {
        // Skipped before the comma is considered, so `first` follows what was written, not the
        // position: "", "a", "b" gives ["a","b"].
        if (output.empty()) continue;
        if (!first) line += ',';
        first = false;
        line += JsonString(output);
    }
    line += ']';
    AppendField(line, "sectors", summary.Sectors);
    AppendField(line, "vertices", summary.Vertices);
    AppendField(line, "faces", summary.FaceLines);
    AppendField(line, "materials", summary.Materials);
    AppendField(line, "images", images);
    AppendSeconds(line, seconds);
    return line + "}";
}

std::string JsonFinished(std::size_t files, std::size_t converted, std::size_t failed,
                         std::size_t notConverted, double seconds) {
    // The counts are written as passed; nothing here checks that they add up to `files`.
    std::string line = "{\"type\":\"finished\"";
    AppendField(line, "files", files);
    AppendField(line, "converted", converted);
    AppendField(line, "failed", failed);
    AppendField(line, "not_converted", notConverted);
    AppendSeconds(line, seconds);
    return line + "}";
}

}  // namespace vantris::cli
