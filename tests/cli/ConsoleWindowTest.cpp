// Files dropped on vantris-cli.exe in Explorer: the console Windows opened for the program alone
// waits for a key before it closes; one shared with a command prompt, or with its input or
// messages redirected, never waits.
#include <gtest/gtest.h>

#include "ConsoleWindow.h"

namespace vantris::cli {
namespace {

TEST(ConsoleWindowTest, OnlyAConsoleOfItsOwnWaitsForAKey) {
    const struct {
        std::size_t Processes;
        bool InputIsConsole;
        bool ErrorIsConsole;
        bool Waits;
    } cases[] = {
        {1, true, true, true},     // started from Explorer: the console is the program's alone
        {2, true, true, false},    // started from cmd.exe or PowerShell, which share the console
        {3, true, true, false},    // started by a batch file in a prompt
        {1, false, true, false},   // input redirected: no key can come
        {1, true, false, false},   // messages captured by a caller (the Blender add-on, a script)
        {0, false, false, false},  // no console at all (POSIX, or a process started without one)
        {0, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaitsForKeyBeforeClosing(c.Processes, c.InputIsConsole, c.ErrorIsConsole), c.Waits)
            << c.Processes << " " << c.InputIsConsole << " " << c.ErrorIsConsole;
}

}  // namespace
}  // namespace vantris::cli
