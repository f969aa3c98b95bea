// Program start of Vantris.exe and VantrisClassic.exe: the common controls, the main window, and
// the event loop until that window is closed.
#include <windows.h>
#include <commctrl.h>

#include "Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    TForm1 Form1(vantris::ui::SystemWindowServices());
    ::ShowWindow(Form1.Handle(), show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (Form1.Handle() && ::IsDialogMessageW(Form1.Handle(), &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
