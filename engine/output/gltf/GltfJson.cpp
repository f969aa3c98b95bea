/*
 * Escapes text for the glTF document, as JSON strings and as relative URIs. AppendString copies
 * ASCII with its escapes and asks Utf8SequenceLength whether a higher byte starts a sequence to
 * copy whole; if not, that one byte is re-encoded. UriOf returns plain ASCII, which still has to
 * be quoted by AppendString.
 */
#include "output/gltf/GltfJson.h"

namespace vantris::gltf {

namespace {

// Length of the valid UTF-8 sequence at `at`, 0 when none begins there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // 0xC0 and 0xC1 are refused because they could only spell ASCII in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed ranges refuse overlong forms here and for 0xF0; for 0xF4 they stop at
        // U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Tested before the later bytes are read, so a name cut off in mid-sequence is not read past
    // its end.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

void AppendString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        if (const std::size_t length = Utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Latin-1: U+0080 to U+00FF in two bytes.
        out += static_cast<char>(0xC0 | (c >> 6));
        // Byte 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    out += '"';
}

std::string UriOf(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A slash is encoded too, so the result is one path segment; a space gives %20.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            uri += ch;
        } else {
            uri += '%';
            uri += Hex[c >> 4];
            uri += Hex[c & 15];
        }
    }
    return uri;
}

}  // namespace vantris::gltf
