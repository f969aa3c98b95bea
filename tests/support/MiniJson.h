/*
 * Parses text by recursive descent: Document asks Value for the root, and Value picks a branch
 * from the first non-blank character and calls itself for members and elements. The helpers share
 * one position in the text, which only moves forward, and Fail reports it as a byte offset. The
 * result is a tree of nodes that own their strings and children, so it can outlive both the reader
 * and the text.
 */
#pragma once
// A small JSON reader for tests that read a glTF document back: values into a tree, failures as
// std::runtime_error. Independent of the writer's code on purpose.
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantris::testing {

struct TJson {
    // Kind tells which of the fields below holds the value; the others keep their defaults.
    enum class TKind { Null, Bool, Number, String, Array, Object } Kind = TKind::Null;
    bool Bool = false;
    double Number = 0;
    std::string String;
    std::vector<TJson> Array;
    std::map<std::string, TJson> Object;

    bool Has(const std::string& key) const { return Object.count(key) != 0; }
    // A node that is not an object has an empty map, so looking up a key in it throws as for a
    // missing key.
    const TJson& operator[](const std::string& key) const {
        const auto found = Object.find(key);
        if (found == Object.end()) throw std::runtime_error("no key " + key);
        return found->second;
    }
    const TJson& operator[](std::size_t index) const { return Array.at(index); }
    // Gives 0 for scalars and strings, whose map is empty.
    std::size_t Size() const { return Kind == TKind::Array ? Array.size() : Object.size(); }
    // The number went through a double, so integers are exact up to 2^53; it must not be negative.
    std::uint64_t Unsigned() const { return static_cast<std::uint64_t>(Number); }
};

class TJsonReader {
public:
    // Keeps a view, so the text must stay alive while the reader is used.
    explicit TJsonReader(std::string_view text) : Text(text) {}

    TJson Document() {
        TJson value = Value();
        Space();
        // Trailing blanks are skipped first: "{} x" fails at byte 3.
        if (At != Text.size()) Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(At));
    }
    void Space() {
        while (At < Text.size() &&
               (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r'))
            ++At;
    }
    // Skips blanks and returns the next character without consuming it.
    char Peek() {
        Space();
        if (At >= Text.size()) Fail("unexpected end");
        return Text[At];
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected ") + c);
        ++At;
    }
    bool Word(std::string_view word) {
        // Near the end substr gives a shorter piece, which then simply does not match.
        if (Text.substr(At, word.size()) != word) return false;
        At += word.size();
        return true;
    }

    TJson Value() {
        TJson value;
        const char c = Peek();
        if (c == '{') {
            value.Kind = TJson::TKind::Object;
            ++At;
            // The empty object is settled before the loop, so after a comma another key must
            // follow and a trailing comma fails.
            if (Peek() == '}') return ++At, value;
            for (;;) {
                const std::string key = StringText();
                Expect(':');
                // Value() has read the whole member before a repeated key is refused.
                if (!value.Object.emplace(key, Value()).second) Fail("key given twice: " + key);
                if (Peek() == ',') {
                    ++At;
                    continue;
                }
                Expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.Kind = TJson::TKind::Array;
            ++At;
            if (Peek() == ']') return ++At, value;
            for (;;) {
                value.Array.push_back(Value());
                if (Peek() == ',') {
                    ++At;
                    continue;
                }
                Expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.Kind = TJson::TKind::String;
            value.String = StringText();
            return value;
        }
        if (Word("true")) return value.Kind = TJson::TKind::Bool, value.Bool = true, value;
        if (Word("false")) return value.Kind = TJson::TKind::Bool, value;
        if (Word("null")) return value;
        const char* begin = Text.data() + At;
        char* end = nullptr;
        // Stops at the first character that cannot continue a number: for "12]" the position moves
        // by 2.
        value.Number = std::strtod(begin, &end);
        if (end == begin) Fail("no value");
        At += static_cast<std::size_t>(end - begin);
        value.Kind = TJson::TKind::Number;
        return value;
    }

    std::string StringText() {
        Expect('"');
        std::string text;
        while (At < Text.size() && Text[At] != '"') {
            char c = Text[At++];
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
            if (c != '\\') {
                text += c;
                continue;
            }
            if (At >= Text.size()) Fail("cut escape");
            c = Text[At++];
            if (c == 'u') {
                const unsigned code =
                    static_cast<unsigned>(std::stoul(std::string(Text.substr(At, 4)), nullptr, 16));
                At += 4;
                if (code >= 0x80) Fail("only ASCII escapes are read here");
                text += static_cast<char>(code);
            } else {
                // The last branch keeps the character itself, as the escaped quote, backslash and
                // slash need.
                text += c == 'n'   ? '\n'
                        : c == 't' ? '\t'
                        : c == 'r' ? '\r'
                        : c == 'b' ? '\b'
                        : c == 'f' ? '\f'
                                   : c;
            }
        }
        // The loop also ends when the text runs out; then this call fails with "unexpected end".
        Expect('"');
        return text;
    }

    std::string_view Text;
    std::size_t At = 0;
};

}  // namespace vantris::testing
