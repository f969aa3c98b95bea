#pragma once
// The fixed texts that name the program and its makers in its output and its windows.

namespace vantris {

inline constexpr const char* ProgramName = "Vantris";
inline constexpr const char* ProgramVersion = "0.2.1";
inline constexpr const char* ProgramTitle = "Vantris v0.2.1";
inline constexpr const char* AuthorName = "VantrisTeam";
// A reserved domain: the address belongs to no one else.
inline constexpr const char* AuthorWebAddress = "https://vantris.invalid/";
inline constexpr const char* AuthorYear = "2026";

}  // namespace vantris
