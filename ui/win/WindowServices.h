#pragma once
// What the Win32 window asks of the system besides its own controls: the two file dialogs, the
// message box of its commands and the error display. Tests answer them instead of a user.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace vantris::ui {

struct TWindowServices {
    // Shows a file dialog with `filter` ("description|pattern"); `fileName` comes in as the name
    // last chosen there and goes out as the full path chosen. False when the user cancels.
    std::function<bool(HWND owner, const std::wstring& filter, std::wstring& fileName)> OpenFile;
    std::function<bool(HWND owner, const std::wstring& filter, std::wstring& fileName)> SaveFile;
    // A modal box captioned with the program's title, no icon, one "OK" button.
    std::function<void(HWND owner, const std::wstring& text)> ShowMessage;
    // The error display: the same box with the stop icon.
    std::function<void(HWND owner, const std::wstring& text)> ShowError;
    // The same box with the warning icon: what a run got wrong without failing.
    std::function<void(HWND owner, const std::wstring& text)> ShowWarning;
};

// The system's own dialogs and message boxes.
TWindowServices SystemWindowServices();

// An error's message as the error display shows it: a full stop is added when the message is not
// empty and its last character sorts after the full stop ("File not found." but "Done!" as is).
std::string ErrorDisplayText(std::string message);

std::wstring Wide(std::string_view utf8);

}  // namespace vantris::ui
