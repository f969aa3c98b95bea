#pragma once
// Files dropped on the program in Explorer: Windows opens a console for it alone and closes it as
// the program ends, before its lines can be read. Such a console waits for a key first.
#include <cstddef>

namespace vantris::cli {

// Whether to wait for a key before ending: the console is the program's own (no command prompt
// shares it), its messages are on it and its input can give the key. A program run by another
// (a script, the Blender add-on) with its input or messages redirected never waits.
bool WaitsForKeyBeforeClosing(std::size_t consoleProcesses, bool inputIsConsole, bool errorIsConsole);

// "Press any key to close this window." on standard error, and the wait, when the system's
// console asks for it.
void HoldOwnConsoleOpen();

}  // namespace vantris::cli
