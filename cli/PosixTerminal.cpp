/*
 * Tells whether standard error is a terminal and its width in columns, or the fallback when that
 * is unknown.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vantris::cli {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t StandardErrorWidth(std::size_t fallback) {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallback;
}

}  // namespace vantris::cli
