/*
 * Maps each failure kind to its fixed message and throws the matching TRunError, whose kind-only
 * constructor calls RunErrorMessage for the text.
 */
#include "RunError.h"

namespace vantris {

std::string RunErrorMessage(TRunErrorKind kind, int errorNumber) {
    switch (kind) {
        case TRunErrorKind::ReadBeyondEnd:
            return "Read beyond end of file";
        // Both kinds show the number: RaiseSeekTooFar passes 131, which gives "I/O error 131".
        case TRunErrorKind::SeekTooFar:
        case TRunErrorKind::SystemError:
            return "I/O error " + std::to_string(errorNumber);
        case TRunErrorKind::RangeCheck:
            return "Range check error";
        case TRunErrorKind::InvalidFloat:
            return "Invalid floating point operation";
        case TRunErrorKind::FileNotFound:
            return "File not found";
        case TRunErrorKind::InvalidFilename:
            return "Invalid filename";
        case TRunErrorKind::TooManyOpenFiles:
            return "Too many open files";
        case TRunErrorKind::AccessDenied:
            return "File access denied";
        // These kinds get their text from the caller, so they leave the switch for the empty
        // string.
        case TRunErrorKind::Refused:
        case TRunErrorKind::Damaged:
        case TRunErrorKind::Unsupported:
            break;
    }
    return {};
}

void RaiseSystemError(int systemError, const std::string& path) { throw SystemRunError(systemError, path); }
// The number 100 reaches callers through ErrorNumber() only; this kind's message leaves it out.
void RaiseReadBeyondEnd() { throw TRunError(TRunErrorKind::ReadBeyondEnd, ErrorReadBeyondEnd); }
void RaiseSeekTooFar() { throw TRunError(TRunErrorKind::SeekTooFar, ErrorSeekTooFar); }
void RaiseRangeCheck() { throw TRunError(TRunErrorKind::RangeCheck); }
void RaiseInvalidFloat() { throw TRunError(TRunErrorKind::InvalidFloat); }
// The string argument selects the constructor that takes a message, so RunErrorMessage is bypassed
// and the number stays 0.
void RaiseUnsupported(const std::string& message) { throw TRunError(TRunErrorKind::Unsupported, message); }

}  // namespace vantris
