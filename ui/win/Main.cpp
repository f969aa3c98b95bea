// Program start of Vantris.exe and VantrisClassic.exe: the common controls, the main window, and
// the event loop until that window is closed.
#include <windows.h>
#include <commctrl.h>

#include "MainWindow.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    TMainWindow window(vantris::ui::SystemWindowServices());
    ::ShowWindow(window.Handle(), show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.Handle() && ::IsDialogMessageW(window.Handle(), &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
