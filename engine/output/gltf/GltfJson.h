#pragma once
// The few JSON forms a glTF document needs, appended to a string: the document is small beside
// the binary buffer and written once, at the end of a run.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantris::gltf {

inline void AppendNumber(std::string& out, std::uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// The shortest text that reads back as the same float: the format's min and max must equal the
// stored values exactly. Not-a-number and infinities have no JSON text; callers keep them out.
inline void AppendFloat(std::string& out, float value) {
    if (value == 0) value = 0;  // no "-0"
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// Text of the file (names) in JSON: UTF-8 stays as it is, and a byte that begins no valid UTF-8
// sequence is taken as the Latin-1 letter of its value, so any name gives valid JSON.
void AppendString(std::string& out, std::string_view text);

// `"key":` after a comma unless it opens its object.
inline void AppendKey(std::string& out, std::string_view key) {
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":";
}

// The bytes of `text` as a relative URI: unreserved characters as they are, every other byte
// percent-encoded, so that spaces, '#', '%' and bytes beyond ASCII reach the file's name intact.
std::string UriOf(std::string_view text);

}  // namespace vantris::gltf
