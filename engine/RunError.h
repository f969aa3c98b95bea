#pragma once
// The one error that ends a conversion run: a fixed message and, for a failed file operation,
// its error number. Every place that fails a run raises it through the functions below, so the
// messages live in one place.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantris {

// Error numbers that belong to the run itself rather than to the system.
inline constexpr int ErrorReadBeyondEnd = 100;
inline constexpr int ErrorSeekTooFar = 131;

class TRunError : public std::runtime_error {
public:
    explicit TRunError(const std::string& message, int errorNumber = 0, std::string path = {})
        : std::runtime_error(message), Number(errorNumber), FilePath(std::move(path)) {}
    int ErrorNumber() const noexcept { return Number; }
    // The file of the failed operation where the run names it (opens, outputs); empty for reads.
    const std::string& Path() const noexcept { return FilePath; }

    // The chunk being handled when the run failed, for callers that say where the damage is.
    bool HasChunk() const noexcept { return ChunkKnown; }
    std::uint32_t ChunkType() const noexcept { return Type; }
    std::uint64_t ChunkOffset() const noexcept { return Offset; }
    void SetChunk(std::uint32_t type, std::uint64_t offset) noexcept {
        ChunkKnown = true;
        Type = type;
        Offset = offset;
    }

private:
    int Number;
    std::string FilePath;
    bool ChunkKnown = false;
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
};

// Raises the error of a failed system call on `path` (empty for the source's reading), with the
// system's own number (errno on POSIX, the Windows error code on Windows); defined by the
// platform layer. When an open fails because the file is missing, `path` tells "File not found"
// (its directory exists) from "Invalid filename" (it does not).
[[noreturn]] void RaiseSystemError(int systemError, const std::string& path = {});
// "File access denied" with the system's number for it.
[[noreturn]] void RaiseAccessDenied(const std::string& path = {});
[[noreturn]] void RaiseReadBeyondEnd();
[[noreturn]] void RaiseSeekTooFar();
[[noreturn]] void RaiseRangeCheck();
[[noreturn]] void RaiseInvalidFloat();

}  // namespace vantris
