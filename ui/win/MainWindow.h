#pragma once
// The main window as a native Win32 window: the form of FormDescription.h, its three commands and
// the conversion run between them.
#include <windows.h>

#include <array>
#include <cstddef>
#include <string>

#include "FormDescription.h"
#include "WindowServices.h"

class TMainWindow {
public:
    explicit TMainWindow(vantris::ui::TWindowServices services);
    ~TMainWindow();
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    HWND Handle() const { return Window; }
    // The control of FormControls[index].
    HWND Control(std::size_t index) const { return Controls[index]; }

    HWND ChooseSourceButton = nullptr;
    HWND ConvertButton = nullptr;
    HWND SourceBox = nullptr;
    HWND AboutButton = nullptr;
    HWND NormalsBox = nullptr;
    HWND ExtraUVBox = nullptr;
    HWND SplitBox = nullptr;
    HWND SmoothingBox = nullptr;
    HWND Progress = nullptr;
    HWND ExtensionBox = nullptr;

    // "Save OBJ file": asks for the target and converts the chosen level into it.
    void Convert();
    // "Open BSP file": asks for the level to convert.
    void ChooseSource();
    // "About...": who made the program.
    void ShowAbout();

    // Lets the window handle every pending event and returns when none is left.
    void ProcessMessages();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void SetRunControlsEnabled(bool enabled);
    // The box after a run whose model holds less than its level; none for an empty warning.
    void ShowShortfall(const std::string& warning);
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
