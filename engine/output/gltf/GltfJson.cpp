/*
 * Encodes arbitrary bytes for the document, as a quoted JSON string or as percent-encoded URI
 * text; neither function rejects its input.
 */
#include "output/gltf/GltfJson.h"

#include "output/Utf8.h"

namespace vantris::gltf {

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
        // A valid sequence is copied whole; otherwise only this one byte is converted, and the
        // next is judged afresh.
        if (const std::size_t length = Utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Latin-1: U+0080 to U+00FF in two bytes.
        out += static_cast<char>(0xC0 | (c >> 6));
        // Byte 0xE9 thus comes out as 0xC3 0xA9.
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
        // Anything else is escaped byte by byte: a space gives %20, and a slash gives %2F, so it
        // no longer separates folders.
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
