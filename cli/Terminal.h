#pragma once
// Whether standard error is a terminal the progress bar can be drawn on, and how wide it is.
#include <cstddef>

namespace vantris::cli {

// On Windows this also turns on the console's handling of the bar's escape sequences.
bool StandardErrorIsTerminal();
// Columns of the terminal on standard error, or `fallback` when it cannot be asked.
std::size_t StandardErrorWidth(std::size_t fallback);

}  // namespace vantris::cli
