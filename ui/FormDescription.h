#pragma once
// The main window's form as plain numbers and texts, whatever toolkit draws it: the Qt and the
// Win32 window are both built from this table, and the tests hold each of them against it.
#include <array>
#include <cstddef>
#include <string_view>

namespace vantris::ui {

enum class TControlKind { Button, Edit, CheckBox, ProgressBar, ComboBox };

struct TControlDescription {
    const char* Name;
    TControlKind Kind;
    int Left;
    int Top;
    int Width;
    int Height;
    const char* Caption;  // the text shown; empty for the progress bar
    bool Enabled;
    bool Checked;
    bool TakesFocus;  // the Tab key stops there
};

// Sizes in pixels at 96 dots per inch with a text height of 13.
inline constexpr int FormClientWidth = 322;
inline constexpr int FormClientHeight = 195;
inline constexpr int FormFontPixels = 11;  // Tahoma 8
inline constexpr const char* FormFontName = "Tahoma";

// In the order of the form description, which is also the tab order.
inline constexpr std::array<TControlDescription, 10> FormControls{{
    {"Button1", TControlKind::Button, 160, 40, 153, 25, "Open BSP file", true, false, true},
    {"Button2", TControlKind::Button, 160, 72, 153, 25, "Save OBJ file", true, false, true},
    {"Edit1", TControlKind::Edit, 8, 8, 305, 21, "(none)", false, false, false},
    {"Button3", TControlKind::Button, 160, 104, 153, 25, "About...", true, false, true},
    {"CheckBox1", TControlKind::CheckBox, 8, 88, 145, 17, "BSP have normals data", true, false, true},
    {"CheckBox2", TControlKind::CheckBox, 8, 112, 145, 17, "BSP have extraUV data", true, false, true},
    {"CheckBox3", TControlKind::CheckBox, 8, 40, 145, 17, "Split by materials", true, false, true},
    {"CheckBox4", TControlKind::CheckBox, 8, 64, 145, 17, "Add smoothing groups", true, true, true},
    {"ProgressBar1", TControlKind::ProgressBar, 8, 144, 305, 17, "", true, false, false},
    {"cbb1", TControlKind::ComboBox, 8, 168, 145, 21, ".png", true, false, true},
}};

// Where each control stands in FormControls, for the code that works with it. The names in the
// table are the ones the form was designed with; the tests find the controls by them.
inline constexpr std::size_t ChooseSourceButtonIndex = 0;
inline constexpr std::size_t ConvertButtonIndex = 1;
inline constexpr std::size_t SourceBoxIndex = 2;
inline constexpr std::size_t AboutButtonIndex = 3;
inline constexpr std::size_t NormalsBoxIndex = 4;
inline constexpr std::size_t ExtraUVBoxIndex = 5;
inline constexpr std::size_t SplitBoxIndex = 6;
inline constexpr std::size_t SmoothingBoxIndex = 7;
inline constexpr std::size_t ProgressIndex = 8;
inline constexpr std::size_t ExtensionBoxIndex = 9;
static_assert(std::string_view(FormControls[ConvertButtonIndex].Caption) == "Save OBJ file");
static_assert(FormControls[ProgressIndex].Kind == TControlKind::ProgressBar);
static_assert(FormControls[ExtensionBoxIndex].Kind == TControlKind::ComboBox);

inline constexpr std::array<const char*, 3> ExtensionItems{".bmp", ".png", ".tga"};
inline constexpr int ExtensionItemSelected = 1;

// Filters as "description|pattern".
inline constexpr const char* OpenDialogFilter = "THPS3 BSP File (*.bsp)|*.bsp";
inline constexpr const char* SaveDialogFilter = "OBJ model (*.obj)|*.obj";

inline constexpr const char* NoSourceMessage = "No file selected. Select a file first!";
inline constexpr const char* SaveCancelledMessage = "Do something, cat!";
inline constexpr const char* SavedMessage = "OBJ file saved.";

}  // namespace vantris::ui
