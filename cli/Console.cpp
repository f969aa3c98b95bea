#include "Console.h"

#include "CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "Interruption.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

constexpr std::size_t BarCells = 24;
constexpr std::size_t DefaultWidth = 80;

}  // namespace

std::string FormatProgressBar(const TProgressFrame& frame, std::size_t width) {
    const double fraction = frame.BytesTotal == 0
                                ? 1.0
                                : static_cast<double>(std::min(frame.BytesDone, frame.BytesTotal)) /
                                      static_cast<double>(frame.BytesTotal);
    const auto filled = static_cast<std::size_t>(fraction * BarCells);
    std::string text = "[";
    text.append(filled, '#');
    text.append(BarCells - filled, '.');
    text += ']';
    const double megabytesPerSecond =
        frame.Seconds > 0 ? static_cast<double>(frame.BytesDone) / 1e6 / frame.Seconds : 0.0;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %3d%% %7.1f MB/s", static_cast<int>(fraction * 100),
                  megabytesPerSecond);
    text += numbers;
    if (frame.Files > 1) {
        std::snprintf(numbers, sizeof numbers, "  %zu/%zu files", frame.FilesDone, frame.Files);
        text += numbers;
    }
    if (!frame.Activity.empty()) text += "  " + frame.Activity;
    // One column short of the width, so the cursor never wraps to the next line.
    if (width > 1 && text.size() >= width) text.resize(width - 1);
    return text;
}

TConsole::TConsole(bool progress) : Progress(progress && platform::StandardErrorIsTerminal()) {}

void TConsole::Write(std::FILE* stream, std::string_view text, int& failure) {
    // A stream whose write a stop interrupted is stalled (a reader that does not read): writing
    // more would hold the program there, out of reach of the stop.
    if (failure == EINTR && StopSignal() != 0) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        if (failure == 0 || errno == EINTR) failure = errno != 0 ? errno : EIO;
        // Whatever stayed in the buffer is lost; it must not come out later, after other lines.
        std::clearerr(stream);
        platform::DropBufferedOutput(stream);
    }
}

void TConsole::Out(std::string_view line) {
    ClearProgress();
    std::string text(line);
    text += '\n';
    Write(stdout, text, OutFailure);
}

void TConsole::Err(std::string_view line) {
    ClearProgress();
    std::string text(line);
    text += '\n';
    Write(stderr, text, ErrFailure);
}

void TConsole::DrawProgress(const TProgressFrame& frame) {
    if (!Progress) return;
    // Carriage return, the bar, then erase whatever a longer earlier bar left on the line.
    std::string line(1, '\r');
    line += FormatProgressBar(frame, platform::StandardErrorWidth(DefaultWidth));
    line += "\x1b[K";
    Write(stderr, line, ErrFailure);
    BarShown = true;
}

void TConsole::ClearProgress() {
    if (!BarShown) return;
    BarShown = false;
    Write(stderr, "\r\x1b[K", ErrFailure);
}

int FinishOutput(const TConsole& console, int status) {
    int outError = console.OutError();
    errno = 0;
    if (std::fflush(stdout) != 0 && outError == 0) outError = errno != 0 ? errno : EIO;
    if (outError != 0) {
        const std::string description = platform::DescribeLibraryError(outError);
        std::fprintf(stderr, "vantris-cli: standard output: I/O error %d (%s)\n", outError,
                     description.empty() ? "unknown error" : description.c_str());
        std::fflush(stderr);
        return ExitFailed;
    }
    return console.ErrError() != 0 ? ExitFailed : status;
}

}  // namespace vantris::cli
