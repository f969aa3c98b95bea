/*
 * Builds a fixed-size native window from the form's control table and runs a level conversion on
 * the window's own thread. WindowProcedure finds the object stored with the window handle and
 * passes messages to OnMessage, which starts the commands. Convert blocks until its run ends, but
 * the run calls ProcessMessages between chunks, so OnMessage is entered again while Convert is
 * still on the stack. Running and CloseRequested carry a close between these two levels. A source
 * has to be chosen before a conversion can start.
 */
#include "MainWindow.h"

#include <commctrl.h>

#include <exception>
#include <stdexcept>

#include "ProgramIdentity.h"
#include "WindowRun.h"
#include "platform/WideText.h"

using namespace vantris::ui;

namespace {

constexpr wchar_t WindowClassName[] = L"TForm1";
// Control identifiers clear of IDOK and IDCANCEL, which the dialog keys send to the window.
constexpr int FirstControlId = 100;

DWORD StyleOf(TControlKind kind) {
    switch (kind) {
        case TControlKind::Button:
            return WS_TABSTOP | BS_PUSHBUTTON;
        case TControlKind::Edit:
            return ES_AUTOHSCROLL;
        case TControlKind::CheckBox:
            return WS_TABSTOP | BS_AUTOCHECKBOX;
        case TControlKind::ProgressBar:
            return 0;
        case TControlKind::ComboBox:
            return WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
    }
    return 0;
}

// The text of a run's error for the error box. The run raises standard exceptions only; any other
// leaves the command, as it would without the box.
std::string MessageOf(const std::exception_ptr& failure) {
    // Rethrowing is how the object behind an exception_ptr is reached. The pointer must not be
    // null, which Convert ensures by testing Failure first.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return caught.what();
    }
}

const wchar_t* ClassOf(TControlKind kind) {
    switch (kind) {
        case TControlKind::Button:
        case TControlKind::CheckBox:
            return WC_BUTTONW;
        case TControlKind::Edit:
            return WC_EDITW;
        case TControlKind::ProgressBar:
            return PROGRESS_CLASSW;
        case TControlKind::ComboBox:
            return WC_COMBOBOXW;
    }
    return WC_STATICW;
}

// The buffer has room for the terminating NUL, and the count from GetWindowTextW, which leaves the
// NUL out, cuts it off again: for "tga" the length is 3, the buffer 4, the result 3.
std::wstring WindowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    if (::GetClassInfoExW(instance, WindowClassName, &windowClass)) return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TMainWindow::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour as class brush is passed as its index plus one, so that index 0 differs from
    // no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = WindowClassName;
    if (!::RegisterClassExW(&windowClass)) throw std::runtime_error("the window class cannot be registered");
}

}  // namespace

TMainWindow::TMainWindow(TWindowServices services) : Services(std::move(services)) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterWindowClass(instance);
    // A fixed dialog frame: system menu and close box only.
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD extendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, FormClientWidth, FormClientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    // The adjusted rectangle starts left of and above zero, so the size is the difference of its
    // edges, not right and bottom alone.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centred on the desktop, the area of all monitors together.
    const int left =
        ::GetSystemMetrics(SM_XVIRTUALSCREEN) + (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2;
    const int top =
        ::GetSystemMetrics(SM_YVIRTUALSCREEN) + (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2;
    // The last argument reaches WindowProcedure with WM_NCCREATE, so Window and the stored pointer
    // are set before this call returns.
    Window = ::CreateWindowExW(extendedStyle, WindowClassName, Wide(vantris::ProgramTitle).c_str(), style,
                               left, top, width, height, nullptr, nullptr, instance, this);
    if (!Window) throw std::runtime_error("the window cannot be created");
    Font = ::CreateFontW(-FormFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, Wide(FormFontName).c_str());
    ::SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    CreateControls();
}

// If the user has closed the window, Window is already null and only the font is left to free.
// Otherwise the stored pointer is cleared first, so WM_DESTROY gets the default handling and posts
// no WM_QUIT. The font goes last because the controls use it until they are destroyed.
TMainWindow::~TMainWindow() {
    if (Window) {
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        ::DestroyWindow(Window);
    }
    if (Font) ::DeleteObject(Font);
}

void TMainWindow::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Created in the form's order, which makes it the tab order too.
    for (std::size_t i = 0; i < FormControls.size(); ++i) {
        const TControlDescription& control = FormControls[i];
        const bool isCombo = control.Kind == TControlKind::ComboBox;
        // A drop-down combo box's height is that of its list when open.
        const int height = isCombo ? control.Height + 6 * 13 : control.Height;
        // The combo box gets its text from the selection made further down.
        const std::wstring caption = isCombo ? std::wstring() : Wide(control.Caption);
        const HWND handle = ::CreateWindowExW(
            control.Kind == TControlKind::Edit ? WS_EX_CLIENTEDGE : 0, ClassOf(control.Kind), caption.c_str(),
            WS_CHILD | WS_VISIBLE | StyleOf(control.Kind), control.Left, control.Top, control.Width, height,
            Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + i)), instance, nullptr);
        ::SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
        ::EnableWindow(handle, control.Enabled);
        if (control.Checked) ::SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
        Controls[i] = handle;
    }
    ChooseSourceButton = Controls[ChooseSourceButtonIndex];
    ConvertButton = Controls[ConvertButtonIndex];
    SourceBox = Controls[SourceBoxIndex];
    AboutButton = Controls[AboutButtonIndex];
    NormalsBox = Controls[NormalsBoxIndex];
    ExtraUVBox = Controls[ExtraUVBoxIndex];
    SplitBox = Controls[SplitBoxIndex];
    SmoothingBox = Controls[SmoothingBoxIndex];
    Progress = Controls[ProgressIndex];
    ExtensionBox = Controls[ExtensionBoxIndex];

    ::SendMessageW(Progress, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(Progress, PBM_SETPOS, 0, 0);
    for (const char* item : ExtensionItems)
        ::SendMessageW(ExtensionBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    ::SendMessageW(ExtensionBox, CB_SETCURSEL, ExtensionItemSelected, 0);
    ::SendMessageW(ExtensionBox, CB_SETITEMHEIGHT, 0, 13);
    // Taken after the selection has filled the edit field, so the first edit is measured against
    // the text on show and a deletion is not mistaken for typing.
    ExtensionLength = static_cast<std::size_t>(::GetWindowTextLengthW(ExtensionBox));
}

// Static, because the system calls it without an object; the object comes from the window's user
// data. That is empty before WM_NCCREATE and again after WM_DESTROY, and messages at those times
// get the default handling.
LRESULT CALLBACK TMainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TMainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TMainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
    return form->OnMessage(window, message, wParam, lParam);
}

LRESULT TMainWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Escape arrives from IsDialogMessageW as IDCANCEL without the handle of a control, so
            // it matches no branch and does nothing.
            const HWND from = reinterpret_cast<HWND>(lParam);
            const WORD code = HIWORD(wParam);
            if (from == ChooseSourceButton && code == BN_CLICKED)
                ChooseSource();
            else if (from == ConvertButton && code == BN_CLICKED)
                Convert();
            else if (from == AboutButton && code == BN_CLICKED)
                ShowAbout();
            else if (from == ExtensionBox && code == CBN_EDITUPDATE)
                CompleteExtension();
            return 0;
        }
        case WM_CLOSE:
            // During a run the window goes at once and the run stops after the current chunk;
            // Convert then closes it for good.
            if (Running) {
                // Destroying the window now would take away the controls that the run still reads
                // and updates.
                CloseRequested = true;
                ::ShowWindow(Window, SW_HIDE);
                return 0;
            }
            ::DestroyWindow(Window);
            return 0;
        case WM_DESTROY:
            // With Window null the destructor does not destroy the window twice and the message
            // loops skip the dialog keys. Clearing the user data sends the messages that still
            // follow, such as WM_NCDESTROY, to the default procedure.
            Window = nullptr;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void TMainWindow::ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the event loop, which ends the program.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            // Looping on would fetch the WM_QUIT just posted again, without end.
            return;
        }
        if (Window && ::IsDialogMessageW(Window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Runs on each edit of the box and compares with the length the user last left. With an item
// "jpeg", typing "j" goes from 0 to 1, so the box shows "jpeg" with positions 1 to 4 selected.
// Backspace then deletes that selection and leaves length 1, which is no growth, so the rest is
// not put back.
void TMainWindow::CompleteExtension() {
    // Typing completes from the items: the rest of the first item that begins with the text is
    // added and selected, so typing on replaces it.
    const std::wstring typed = WindowText(ExtensionBox);
    const bool grew = typed.size() > ExtensionLength;
    ExtensionLength = typed.size();
    if (!grew || typed.empty()) return;
    // Starting at -1 searches the whole list from its first item. The search ignores case, so a
    // typed "J" takes on the item's own spelling.
    const LRESULT found = ::SendMessageW(ExtensionBox, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(typed.c_str()));
    if (found == CB_ERR) return;
    std::wstring item(static_cast<std::size_t>(::SendMessageW(ExtensionBox, CB_GETLBTEXTLEN, found, 0)) + 1,
                      L'\0');
    item.resize(static_cast<std::size_t>(
        ::SendMessageW(ExtensionBox, CB_GETLBTEXT, found, reinterpret_cast<LPARAM>(item.data()))));
    // The item is already typed in full, so there is nothing to add.
    if (item.size() <= typed.size()) return;
    ::SetWindowTextW(ExtensionBox, item.c_str());
    ::SendMessageW(ExtensionBox, CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), item.size()));
}

std::string TMainWindow::ExtensionText() const {
    return vantris::platform::Utf8FromWide(WindowText(ExtensionBox));
}

// The extension box is left out on purpose: its text is read during the run, so it stays editable.
void TMainWindow::SetRunControlsEnabled(bool enabled) {
    for (HWND control :
         {NormalsBox, ExtraUVBox, SplitBox, SmoothingBox, ChooseSourceButton, ConvertButton, AboutButton})
        ::EnableWindow(control, enabled);
}

void TMainWindow::Convert() {
    if (SourcePath.empty()) {
        Services.ShowMessage(Window, Wide(NoSourceMessage));
        return;
    }
    if (!Services.SaveFile(Window, Wide(SaveDialogFilter), SaveFileName)) {
        Services.ShowMessage(Window, Wide(SaveCancelledMessage));
        return;
    }

    const auto checked = [](HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    TWindowSwitches switches;
    switches.Normals = checked(NormalsBox);
    switches.ExtraUV = checked(ExtraUVBox);
    switches.SplitByMaterials = checked(SplitBox);
    switches.SmoothingGroups = checked(SmoothingBox);
    TWindowCalls calls;
    calls.ExtensionText = [this] { return ExtensionText(); };
    calls.DisableRunControls = [this] { SetRunControlsEnabled(false); };
    calls.ProcessMessages = [this] { ProcessMessages(); };
    calls.ShowProgress = [this](int percentage) { ::SendMessageW(Progress, PBM_SETPOS, percentage, 0); };
    calls.CloseRequested = [this] { return CloseRequested; };

    // OnMessage looks at this flag while the run pumps messages. RunFromWindow hands conversion
    // errors back instead of throwing them, so the flag is cleared after a failed run too.
    Running = true;
    const TWindowRun run =
        RunFromWindow(SourcePath, vantris::platform::Utf8FromWide(SaveFileName), switches, calls);
    Running = false;
    // A closed window shows no box, not even for an error. WM_DESTROY clears Window and the
    // control handles are dead afterwards, so nothing below may run.
    if (CloseRequested) {
        ::DestroyWindow(Window);
        return;
    }
    // Tested before Outcome, which still reads Completed after an error.
    if (run.Failure) {
        // Once the error box is closed the switches come back, so the user can correct them and
        // convert again.
        Services.ShowError(Window, Wide(ErrorDisplayText(MessageOf(run.Failure))));
        ShowShortfall(run.ShortfallWarning());
    } else if (run.Outcome == vantris::TRunOutcome::Completed) {
        Services.ShowMessage(Window, Wide(SavedMessage));
        ShowShortfall(run.ShortfallWarning());
    }
    SetRunControlsEnabled(true);
}

void TMainWindow::ShowShortfall(const std::string& warning) {
    if (!warning.empty()) Services.ShowWarning(Window, Wide(warning));
}

void TMainWindow::ChooseSource() {
    // Cancelling keeps the source chosen earlier, together with its path on show and the progress
    // bar.
    if (!Services.OpenFile(Window, Wide(OpenDialogFilter), OpenFileName)) return;
    SourcePath = vantris::platform::Utf8FromWide(OpenFileName);
    ::SetWindowTextW(SourceBox, OpenFileName.c_str());
    ::SendMessageW(Progress, PBM_SETPOS, 0, 0);
}

void TMainWindow::ShowAbout() {
    // The carriage return puts the web address on a line of its own.
    const std::string text =
        std::string(vantris::AuthorYear) + ", " + vantris::AuthorName + ".\r" + vantris::AuthorWebAddress;
    Services.ShowMessage(Window, Wide(text));
}
