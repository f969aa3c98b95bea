#include "WindowServices.h"

#include <commdlg.h>

#include "ProgramIdentity.h"
#include "platform/WideText.h"

namespace vantris::ui {

namespace {

// "description|pattern" as the dialogs want it: parts ended by NUL, the list by a second NUL.
std::wstring DialogFilter(const std::wstring& filter) {
    std::wstring parts = filter;
    for (wchar_t& c : parts)
        if (c == L'|') c = L'\0';
    parts.push_back(L'\0');
    parts.push_back(L'\0');
    return parts;
}

bool RunFileDialog(HWND owner, const std::wstring& filter, std::wstring& fileName, bool save) {
    const std::wstring filterParts = DialogFilter(filter);
    std::wstring buffer = fileName;
    buffer.resize(32768);  // the longest path the system takes
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterParts.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    // Only these two: a name that does not exist is accepted, an existing target is replaced
    // without a question, and no extension is added.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    const BOOL chosen = save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
    if (!chosen) return false;
    fileName.assign(buffer.c_str());
    return true;
}

std::wstring Title() { return Wide(ProgramTitle); }

}  // namespace

std::wstring Wide(std::string_view utf8) {
    std::wstring wide;
    platform::WideFromUtf8(utf8, wide);
    return wide;
}

std::string ErrorDisplayText(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

TWindowServices SystemWindowServices() {
    TWindowServices services;
    services.OpenFile = [](HWND owner, const std::wstring& filter, std::wstring& fileName) {
        return RunFileDialog(owner, filter, fileName, false);
    };
    services.SaveFile = [](HWND owner, const std::wstring& filter, std::wstring& fileName) {
        return RunFileDialog(owner, filter, fileName, true);
    };
    services.ShowMessage = [](HWND owner, const std::wstring& text) {
        ::MessageBoxW(owner, text.c_str(), Title().c_str(), MB_OK | MB_APPLMODAL);
    };
    services.ShowError = [](HWND owner, const std::wstring& text) {
        ::MessageBoxW(owner, text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP | MB_APPLMODAL);
    };
    services.ShowWarning = [](HWND owner, const std::wstring& text) {
        ::MessageBoxW(owner, text.c_str(), Title().c_str(), MB_OK | MB_ICONWARNING | MB_APPLMODAL);
    };
    return services;
}

}  // namespace vantris::ui
