#pragma once
// The one error that ends a conversion run: what kind of failure it was, a message and, for a
// failed file operation, its error number. Code that decides by the failure asks its kind; the
// message is for people and is never compared. Every place that fails a run raises it through
// the functions below, so the fixed messages live in one place (RunError.cpp).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantris {

// What ended a run. A kind with a fixed message is told by it; the others carry their own text.
enum class TRunErrorKind : std::uint8_t {
    // A read needs more bytes than remain: "Read beyond end of file", number 100.
    ReadBeyondEnd,
    // A position of 2^31 or more, which the reader refuses: "I/O error 131", number 131.
    SeekTooFar,
    // A count that its list cannot be given: "Range check error".
    RangeCheck,
    // A float of the source that is a signalling NaN: "Invalid floating point operation".
    InvalidFloat,
    // The system finds no such file in a folder that exists: "File not found".
    FileNotFound,
    // A folder of the path is missing, or the name can be no file's: "Invalid filename".
    InvalidFilename,
    // The system opens no more files: "Too many open files".
    TooManyOpenFiles,
    // The system refuses the file, or the run a target that is its source: "File access denied".
    AccessDenied,
    // A target the run never replaces, with the reason: "File access denied (the target is ...)".
    Refused,
    // Any other failed system call: "I/O error N", N the system's own number.
    SystemError,
    // The file contradicts itself: "damaged: ...", "cut short: ...", "not a RenderWare world: ...".
    Damaged,
    // Sound, but beyond what the run or its output can take: "unsupported: ...", glTF's limits.
    Unsupported,
};

// The run's own error numbers, the same on every platform so that a message reads alike
// everywhere. 100 is not taken from the system: it is the Pascal runtime's I/O error number for a
// read that finds too few bytes (in that list 101 is "Disk full" and 106 "Invalid numeric input"; no
// run raises those). 131 is the number Windows gives a seek to a negative position, which a
// position of 2^31 or more is as a signed 32-bit offset. A system may use either number for a
// failure of its own (on Linux 100 is ENETDOWN, 131 ENOTRECOVERABLE): the kind tells them apart.
inline constexpr int ErrorReadBeyondEnd = 100;
inline constexpr int ErrorSeekTooFar = 131;

// The fixed message of `kind` ("I/O error N" with `errorNumber` for a system error); empty for
// the kinds that carry their own.
std::string RunErrorMessage(TRunErrorKind kind, int errorNumber = 0);

class TRunError : public std::runtime_error {
public:
    // A kind with a fixed message.
    explicit TRunError(TRunErrorKind kind, int errorNumber = 0, std::string path = {})
        : TRunError(kind, RunErrorMessage(kind, errorNumber), errorNumber, std::move(path)) {}
    TRunError(TRunErrorKind kind, const std::string& message, int errorNumber = 0, std::string path = {})
        : std::runtime_error(message), ErrorKind(kind), Number(errorNumber), FilePath(std::move(path)) {}

    TRunErrorKind Kind() const noexcept { return ErrorKind; }
    int ErrorNumber() const noexcept { return Number; }
    // The file of the failed operation where the run names it (opens, outputs); empty for reads.
    const std::string& Path() const noexcept { return FilePath; }
    // The same failure, told of `path` (the dictionary or buffer that was being read); the chunk
    // belongs to the source's walk and is not carried.
    TRunError At(std::string path) const { return TRunError(ErrorKind, what(), Number, std::move(path)); }

    // The chunk being handled when the run failed, for callers that say where the damage is.
    bool HasChunk() const noexcept { return ChunkKnown; }
    std::uint32_t ChunkType() const noexcept { return Chunk; }
    std::uint64_t ChunkOffset() const noexcept { return Offset; }
    void SetChunk(std::uint32_t type, std::uint64_t offset) noexcept {
        ChunkKnown = true;
        Chunk = type;
        Offset = offset;
    }

private:
    TRunErrorKind ErrorKind;
    int Number;
    std::string FilePath;
    bool ChunkKnown = false;
    std::uint32_t Chunk = 0;
    std::uint64_t Offset = 0;
};

// The error of a failed system call on `path` (empty for the source's reading), with the system's
// own number (errno on POSIX, the Windows error code on Windows); defined by the platform layer,
// which knows the kind of each number. When an open fails because the file is missing, `path`
// tells "File not found" (its directory exists) from "Invalid filename" (it does not).
TRunError SystemRunError(int systemError, const std::string& path = {});
[[noreturn]] void RaiseSystemError(int systemError, const std::string& path = {});
// "File access denied" with the system's number for it.
[[noreturn]] void RaiseAccessDenied(const std::string& path = {});
[[noreturn]] void RaiseReadBeyondEnd();
[[noreturn]] void RaiseSeekTooFar();
[[noreturn]] void RaiseRangeCheck();
[[noreturn]] void RaiseInvalidFloat();
// Something sound that the run or its output cannot take, in a message of its own.
[[noreturn]] void RaiseUnsupported(const std::string& message);

}  // namespace vantris
