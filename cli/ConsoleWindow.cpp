/*
 * Keeps the decision to wait a pure function of three facts, which its caller gathers from the
 * platform.
 */
#include "ConsoleWindow.h"

#include <cstdio>

#include "platform/Process.h"

namespace vantris::cli {

bool WaitsForKeyBeforeClosing(std::size_t consoleProcesses, bool inputIsConsole, bool errorIsConsole) {
    // A count of 0, or 2 with a shell attached, means no wait.
    return consoleProcesses == 1 && inputIsConsole && errorIsConsole;
}

void HoldOwnConsoleOpen() {
    if (!WaitsForKeyBeforeClosing(platform::ConsoleProcessCount(), platform::StandardInputIsConsole(),
                                  platform::StandardErrorIsConsole()))
        return;
    // Buffered report lines must come out before the prompt.
    std::fflush(stdout);
    std::fputs("\nPress any key to close this window.\n", stderr);
    std::fflush(stderr);
    platform::WaitForKeyPress();
}

}  // namespace vantris::cli
