#pragma once
// The few JSON forms a glTF document needs, appended to a string: the document is small beside
// the binary buffer and written once, at the end of a run.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantris::gltf {

inline void AppendNumber(std::string& out, std::uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// The shortest text that reads back as the same float: the format's min and max must equal the
// stored values exactly. Not-a-number and infinities have no JSON text; callers keep them out.
inline void AppendFloat(std::string& out, float value) {
    if (value == 0) value = 0;  // no "-0"
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// Text of the file (names) in JSON: UTF-8 stays as it is, and a byte that begins no valid UTF-8
// sequence is taken as the Latin-1 letter of its value, so any name gives valid JSON.
void AppendString(std::string& out, std::string_view text);

// A JSON text appended to a string, a member or an element at a time. A comma is due before
// each but the first of its object or array; the byte before tells which (after '{', '[' or a
// key's ':' none is), so no caller writes one.
class TJsonWriter {
public:
    explicit TJsonWriter(std::string& out) : Out(out) {}

    // `"key":`, to be followed by its value.
    TJsonWriter& Key(std::string_view key) {
        Separate();
        Out += '"';
        Out += key;
        Out += "\":";
        return *this;
    }
    void BeginObject() { Open('{'); }
    void EndObject() { Out += '}'; }
    void BeginArray() { Open('['); }
    void EndArray() { Out += ']'; }
    void Number(std::uint64_t value) {
        Separate();
        AppendNumber(Out, value);
    }
    void Float(float value) {
        Separate();
        AppendFloat(Out, value);
    }
    void String(std::string_view text) {
        Separate();
        AppendString(Out, text);
    }
    void Bool(bool value) {
        Separate();
        Out += value ? "true" : "false";
    }
    // One of glTF's numbered values (a component type, a filter, ...).
    template <typename TEnum>
    requires std::is_enum_v<TEnum>
    void Number(TEnum value) { Number(static_cast<std::uint64_t>(value)); }

private:
    void Separate() {
        if (!Out.empty() && Out.back() != '{' && Out.back() != '[' && Out.back() != ':') Out += ',';
    }
    void Open(char bracket) {
        Separate();
        Out += bracket;
    }

    std::string& Out;
};

// The bytes of `text` as a relative URI: unreserved characters as they are, every other byte
// percent-encoded, so that spaces, '#', '%' and bytes beyond ASCII reach the file's name intact.
std::string UriOf(std::string_view text);

}  // namespace vantris::gltf
