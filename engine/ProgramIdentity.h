#pragma once
// The fixed texts that name the program and its makers in its output and its windows.

namespace vantris {

inline constexpr const char* ProgramName = "Vantris";
// The one version of the project, given by the build (project(... VERSION ...) in CMakeLists.txt).
#ifndef VANTRIS_VERSION
#error "VANTRIS_VERSION must be defined by the build"
#endif
inline constexpr const char* ProgramVersion = VANTRIS_VERSION;
inline constexpr const char* ProgramTitle = "Vantris v" VANTRIS_VERSION;
inline constexpr const char* AuthorName = "VantrisTeam";
// A reserved domain: the address belongs to no one else.
inline constexpr const char* AuthorWebAddress = "https://vantris.invalid/";
inline constexpr const char* AuthorYear = "2026";

}  // namespace vantris
