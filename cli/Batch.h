#pragma once
// Converts or checks every source of the command line, several at once, and reports each in the
// order the sources were given.
#include "CommandLine.h"
#include "Console.h"

namespace vantris::cli {

// The exit status: ExitOk when every file passed, else ExitFailed.
int RunBatch(const TSettings& settings, TConsole& console);

}  // namespace vantris::cli
