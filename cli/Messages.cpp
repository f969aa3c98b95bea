/*
 * Builds the text about a failed file and returns it without printing. DescribeRunError makes the
 * message from an error, and FailureLine puts the names before it, escaping the names but joining
 * the message as given.
 */
#include "Messages.h"

#include <cstdio>
#include <cstring>

#include "platform/FileSystem.h"
#include "stream/ChunkTypes.h"

namespace vantris::cli {

std::string EscapedName(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        // Four characters and the ending null: a tab becomes \x09.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        text += escaped;
    }
    return text;
}

std::string DescribeRunError(const TRunError& error, bool inSource) {
    std::string text = error.what();
    if (error.Kind() == TRunErrorKind::SeekTooFar) {
        text += " (a position of 2 GiB or more)";
    } else if (error.Kind() == TRunErrorKind::SystemError && error.ErrorNumber() > 0) {
        // An empty description adds nothing, not even the parentheses.
        if (const std::string description = platform::DescribeSystemError(error.ErrorNumber());
            !description.empty())
            text += " (" + description + ")";
    }
    // Both conditions are needed: an error about an output names no chunk, even if it carries one.
    if (inSource && error.HasChunk()) {
        text += " (chunk of type " + HexNumber(error.ChunkType()) + " at byte " +
                std::to_string(error.ChunkOffset()) + ")";
    }
    return text;
}

std::string FailureLine(const std::string& source, const std::string& target, const std::string& message) {
    if (target.empty()) return EscapedName(source) + ": " + message;
    return EscapedName(target) + " (target of " + EscapedName(source) + "): " + message;
}

}  // namespace vantris::cli
