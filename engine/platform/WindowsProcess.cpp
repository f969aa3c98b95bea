#include "platform/Process.h"

#include <windows.h>
#include <process.h>
#include <shellapi.h>

#include <csignal>
#include <cstring>

#include "platform/WideText.h"

namespace vantris::platform {

// The system gives a program without standard streams handles that fail writes; none is reused.
void KeepStandardStreamsTaken() {}

// Windows has neither signal: a closed pipe and a full disk are write errors already.
void IgnoreWriteSignals() {}

// Windows knows only SIGINT (Ctrl+C) and SIGTERM, and runs their handler on a thread of its own,
// never inside a run's sections.
void InstallStopHandler(const int* signals, std::size_t count, void (*handler)(int)) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto previous = std::signal(signals[i], handler);
        if (previous == SIG_IGN) std::signal(signals[i], SIG_IGN);
    }
}

void HoldStopSignals(const int*, std::size_t) {}
void AcceptStopSignalsHere(const int*, std::size_t) {}

unsigned AvailableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

void PauseBriefly() noexcept { ::Sleep(1); }

namespace {

constexpr int StopSignalNumbers[] = {SIGINT, SIGTERM};

}  // namespace

std::span<const int> StopSignals() { return StopSignalNumbers; }

// Never raised here; only its name is asked for.
const int HangUpSignal = 1;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
        ::LocalFree(wide);
    }
    if (arguments.empty()) arguments.assign(argv, argv + argc);
    return arguments;
}

TUtf8Console::TUtf8Console() : Previous(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }

TUtf8Console::~TUtf8Console() {
    if (Previous != 0) ::SetConsoleOutputCP(Previous);
}

bool StandardErrorIsTerminal() {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || !::GetConsoleMode(error, &mode)) return false;
    // The bar erases its line with "ESC [K"; consoles before Windows 10 would print it, so
    // they get no bar.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::size_t StandardErrorWidth(std::size_t fallback) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return fallback;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : fallback;
}

void DropBufferedOutput(std::FILE*) noexcept {}

// The C library's own numbers here, not the system's.
std::string DescribeLibraryError(int error) {
    const char* description = std::strerror(error);
    return description ? description : "";
}

int ProcessNumber() { return ::_getpid(); }

std::size_t ConsoleProcessCount() {
    DWORD processes[4] = {};
    return ::GetConsoleProcessList(processes, 4);
}

bool StandardInputIsConsole() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StandardErrorIsConsole() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WaitForKeyPress() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!::ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

}  // namespace vantris::platform
