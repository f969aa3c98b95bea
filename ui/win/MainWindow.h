#pragma once
// The main window as a native Win32 window: the form of FormDescription.h, its three commands and
// the conversion run between them.
#include <windows.h>

#include <array>
#include <cstddef>
#include <string>

#include "FormDescription.h"
#include "WindowServices.h"

class TForm1 {
public:
    explicit TForm1(vantris::ui::TWindowServices services);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return Window; }
    // The control of FormControls[index].
    HWND Control(std::size_t index) const { return Controls[index]; }

    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    HWND Edit1 = nullptr;
    HWND Button3 = nullptr;
    HWND CheckBox1 = nullptr;
    HWND CheckBox2 = nullptr;
    HWND CheckBox3 = nullptr;
    HWND CheckBox4 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND cbb1 = nullptr;

    void Button2Click();
    void Button1Click();
    void Button3Click();

    // Lets the window handle every pending event and returns when none is left.
    void ProcessMessages();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void SetRunControlsEnabled(bool enabled);
    void CompleteExtension();
    std::string ExtensionText() const;

    vantris::ui::TWindowServices Services;
    HWND Window = nullptr;
    HFONT Font = nullptr;
    std::array<HWND, vantris::ui::FormControls.size()> Controls{};
    // UTF-8, empty until a source is chosen; kept across conversions.
    std::string SourcePath;
    // Each dialog opens with the name last chosen in it.
    std::wstring OpenFileName;
    std::wstring SaveFileName;
    bool Running = false;
    bool CloseRequested = false;
    std::size_t ExtensionLength = 0;  // typed text grows: complete it; it shrinks: leave it
};
