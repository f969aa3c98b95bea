#pragma once
// The lines vantris-cli prints about a failed file: which file (the source, or an output named
// as the target of its source), the run's own message, and after it what the system or the
// chunk walk adds.
#include <string>
#include <string_view>

#include "RunError.h"

namespace vantris::cli {

// The name with control characters written as \xNN, so a name cannot drive the terminal.
std::string EscapedName(std::string_view name);

// The run's message, then the system's description of an "I/O error N" and, for damage in the
// source, the chunk where the walk was: "I/O error 28 (No space left on device)",
// "Read beyond end of file (chunk of type 0x1 at byte 1036)".
std::string DescribeRunError(const TRunError& error, bool inSource);

// "SOURCE: MESSAGE" or "TARGET (target of SOURCE): MESSAGE", the names escaped; `target` empty
// when the source failed.
std::string FailureLine(const std::string& source, const std::string& target, const std::string& message);

}  // namespace vantris::cli
