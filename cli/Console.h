#pragma once
// Everything vantris-cli prints goes through here, from one thread: lines on standard output and
// standard error, and the progress bar on standard error when that is a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vantris::cli {

struct TProgressFrame {
    std::uint64_t BytesDone = 0;
    std::uint64_t BytesTotal = 0;
    double Seconds = 0;
    std::size_t FilesDone = 0;
    std::size_t Files = 0;
    std::string Activity;  // "park.bsp: writing images"; empty before any run began
};

class TConsole {
public:
    // The bar is drawn only when `progress` is asked for and standard error is a terminal.
    explicit TConsole(bool progress);

    bool ShowsProgress() const { return Progress; }

    void Out(std::string_view line);  // a line on standard output
    void Err(std::string_view line);  // a line on standard error

    void DrawProgress(const TProgressFrame& frame);
    void ClearProgress();

    // The first failed write to standard output, or to standard error, as a system error number;
    // 0 while none failed. A report that did not reach its reader fails the program.
    int OutError() const { return OutFailure; }
    int ErrError() const { return ErrFailure; }

private:
    void Write(std::FILE* stream, std::string_view text, int& failure);

    bool Progress = false;
    bool BarShown = false;
    int OutFailure = 0;
    int ErrFailure = 0;
};

// Flushes standard output and reports a failed write to it on standard error; the exit status
// `status`, or ExitFailed when output was lost.
int FinishOutput(const TConsole& console, int status);

// "[#########...........]  45%   12.3 MB/s", for a batch "  3/10 files", then the activity
// ("  park.bsp: reading"), cut to `width`.
std::string FormatProgressBar(const TProgressFrame& frame, std::size_t width);

}  // namespace vantris::cli
