#pragma once
// The one error that ends a conversion run: a fixed message and, for a failed file operation,
// its error number. Every place that fails a run raises it through the functions below, so the
// messages live in one place.
#include <stdexcept>
#include <string>

namespace vantris {

// Error numbers that belong to the run itself rather than to the system.
inline constexpr int ErrorReadBeyondEnd = 100;
inline constexpr int ErrorSeekTooFar = 131;

class TRunError : public std::runtime_error {
public:
    explicit TRunError(const std::string& message, int errorNumber = 0)
        : std::runtime_error(message), Number(errorNumber) {}
    int ErrorNumber() const noexcept { return Number; }

private:
    int Number;
};

// The message for a failed system call with this errno.
std::string MessageForErrno(int systemError);

// Raises the error of a failed system call. When an open fails because the file is missing,
// `path` tells "File not found" (its directory exists) from "Invalid filename" (it does not).
[[noreturn]] void RaiseSystemError(int systemError, const std::string& path = {});
[[noreturn]] void RaiseAccessDenied();
[[noreturn]] void RaiseReadBeyondEnd();
[[noreturn]] void RaiseSeekTooFar();
[[noreturn]] void RaiseRangeCheck();
[[noreturn]] void RaiseInvalidFloat();

}  // namespace vantris
