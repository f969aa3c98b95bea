// Files dropped on vantris-cli.exe in Explorer: the console Windows opened for the program alone
// waits for a key before it closes; one shared with a command prompt, or without a console
// input, never waits.
#include <gtest/gtest.h>

#include "ConsoleWindow.h"

namespace vantris::cli {
namespace {

TEST(ConsoleWindowTest, OnlyAConsoleOfItsOwnWaitsForAKey) {
    const struct {
        std::size_t Processes;
        bool InputIsConsole;
        bool Waits;
    } cases[] = {
        {1, true, true},    // started from Explorer: the console is the program's alone
        {2, true, false},   // started from cmd.exe or PowerShell, which share the console
        {3, true, false},   // started by a batch file in a prompt
        {1, false, false},  // input redirected: no key can come
        {0, false, false},  // no console at all (POSIX, or a detached process)
        {0, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaitsForKeyBeforeClosing(c.Processes, c.InputIsConsole), c.Waits)
            << c.Processes << " " << c.InputIsConsole;
}

}  // namespace
}  // namespace vantris::cli
