/*
 * Throws the run's own errors, each with its fixed message; the range and floating point ones
 * carry number 0.
 */
#include "RunError.h"

namespace vantris {

void RaiseReadBeyondEnd() { throw TRunError("Read beyond end of file", ErrorReadBeyondEnd); }
void RaiseSeekTooFar() { throw TRunError("I/O error 131", ErrorSeekTooFar); }
void RaiseRangeCheck() { throw TRunError("Range check error"); }
void RaiseInvalidFloat() { throw TRunError("Invalid floating point operation"); }

}  // namespace vantris
