#pragma once
// Windows only: the program holds text as UTF-8 and turns it into UTF-16 at the system's edge.
#include <string>
#include <string_view>

namespace vantris::platform {

// Invalid UTF-8 is refused (false) rather than guessed at: a path must name exactly one file.
bool WideFromUtf8(std::string_view text, std::wstring& wide);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace vantris::platform
