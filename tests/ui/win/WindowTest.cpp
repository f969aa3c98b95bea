// The real Win32 window, driven under Wine with its dialogs and boxes answered by the test:
// the form against its table, the commands, the states before, during and after a run, the
// error display, and closing during a run.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ConversionFixture.h"
#include "FormDescription.h"
#include "LevelGenerator.h"
#include "ProgramLeafTypes.h"
#include "MainWindow.h"
#include "platform/WideText.h"

namespace {

using namespace vantris::ui;
using vantris::testing::ReadWholeFile;
using vantris::testing::TScratchDirectory;

// Runs the real main window in-process and compares its state and output files with the form
// table, with fixed texts and with direct engine runs. Each test fills a script with the user's
// answers, builds the form on services that read that script, and calls the form's commands or
// sends window messages. The services write every filter and box text back into the script, where
// the test checks them afterwards. Hooks in the script run while a box counts as open, which is
// how a test sees the state in the middle of a run. The script must outlive the form, because the
// services hold it by reference.
std::wstring TextOf(HWND window) {
    // One extra character makes room for the terminator that GetWindowTextW writes and counts in
    // its size argument.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    // The returned count leaves out the terminator, and the length asked for earlier may be larger
    // than the real one, so the string is cut to what was copied.
    text.resize(
        static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// What the scripted user answers and what the window showed.
struct TScript {
    std::wstring OpenAnswer;  // empty: the open dialog is cancelled
    std::wstring SaveAnswer;  // empty: the save dialog is cancelled
    std::vector<std::wstring> Messages;
    std::vector<std::wstring> Errors;
    std::vector<std::wstring> Warnings;
    std::vector<std::wstring> Boxes;  // "message", "error", "warning", in the order shown
    std::vector<std::wstring> Filters;
    // Called from inside the ShowMessage service, so the window is still waiting for its box to
    // close. Left empty, nothing runs.
    std::function<void()> WhileMessageIsUp;
    std::function<void()> WhileWarningIsUp;
};

// The services keep a reference to the script, not a copy. A test may therefore change answers or
// set hooks after the form is built, and the next call sees them.
TWindowServices ServicesFor(TScript& script) {
    TWindowServices services;
    const auto answer = [&script](const std::wstring& filter, std::wstring& fileName,
                                  const std::wstring& with) {
        // The filter is recorded before the answer is looked at, so a cancelled dialog still
        // leaves an entry. An empty Filters list thus proves that no dialog was opened at all.
        script.Filters.push_back(filter);
        if (with.empty()) return false;
        fileName = with;
        return true;
    };
    // The helper is captured by copy because it is a local that ends with this function; its own
    // reference to the script stays valid.
    services.OpenFile = [&script, answer](HWND, const std::wstring& filter, std::wstring& fileName) {
        return answer(filter, fileName, script.OpenAnswer);
    };
    services.SaveFile = [&script, answer](HWND, const std::wstring& filter, std::wstring& fileName) {
        return answer(filter, fileName, script.SaveAnswer);
    };
    services.ShowMessage = [&script](HWND, const std::wstring& text) {
        script.Messages.push_back(text);
        script.Boxes.push_back(L"message");
        // The hook runs after the text is recorded and before the service returns, so it can
        // inspect both the script and the controls as they stand behind the box.
        if (script.WhileMessageIsUp) script.WhileMessageIsUp();
    };
    // Errors have no hook; a state check during a failed run has to hang on the warning that
    // follows it.
    services.ShowError = [&script](HWND, const std::wstring& text) {
        script.Errors.push_back(text);
        script.Boxes.push_back(L"error");
    };
    services.ShowWarning = [&script](HWND, const std::wstring& text) {
        script.Warnings.push_back(text);
        script.Boxes.push_back(L"warning");
        if (script.WhileWarningIsUp) script.WhileWarningIsUp();
    };
    return services;
}

std::wstring WidePath(const std::filesystem::path& path) { return path.wstring(); }

// The generator hands out the file in pieces, which are joined here in the order they arrive.
std::string WorldBytes(std::uint32_t sectors) {
    vantris::levelgen::TWorldOptions options;
    options.Seed = 11;
    options.Sectors = sectors;
    options.MaxVertices = 80;
    options.Materials = 5;
    std::string bytes;
    vantris::levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> piece) {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    return bytes;
}

// A generated world whose every material is textured, so that the right switches write all of it.
std::string GeneratedWorld(bool normals, const char* version, vantris::levelgen::TWorldSummary& summary) {
    vantris::levelgen::TWorldOptions options;
    options.Seed = 7;
    options.Sectors = 4;
    options.MaxVertices = 60;
    options.Materials = 5;
    options.EveryMaterialTextured = true;
    EXPECT_TRUE(vantris::levelgen::ApplyRenderWareVersion(options, version));
    // Set after the version is applied, so this choice stands whatever that call put into the
    // layout.
    options.Layout.Normals = normals;
    std::string bytes;
    // The summary goes back to the caller, who needs the level's true vertex and triangle counts
    // to compare with the written model.
    summary = vantris::levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> piece) {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    return bytes;
}

// Vertex lines and distinct face lines of an OBJ text: the vertices and triangles it holds.
std::pair<std::size_t, std::size_t> ModelCounts(const std::string& obj) {
    std::size_t vertices = 0;
    // A set, so a face line written twice counts as one triangle: "v 0 0 0", "f 1 2 3", "f 1 2 3"
    // gives one vertex and one triangle. Vertex lines are counted each time.
    std::set<std::string> faces;
    std::size_t start = 0;
    while (start < obj.size()) {
        std::size_t end = obj.find('\n', start);
        // A last line without a line feed ends at the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = obj.size();
        const std::string line = obj.substr(start, end - start);
        // The space is part of the match; without it "vt" and "vn" lines would count as vertices.
        if (line.starts_with("v ")) ++vertices;
        if (line.starts_with("f ")) faces.insert(line);
        start = end + 1;
    }
    return {vertices, faces.size()};
}

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A closed window leaves WM_QUIT behind; the next test starts with an empty queue.
        MSG message;
        // PeekMessageW returns nonzero for WM_QUIT too, unlike GetMessageW, so this loop ends only
        // when the queue is empty. The form is a local of the test body and is already destroyed
        // here.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Being a fixture member, the script outlives the form that each test body creates.
    TScript Script;
    TScratchDirectory Directory;
};

TEST_F(WindowTest, FormMatchesItsTable) {
    TMainWindow form(ServicesFor(Script));
    const HWND window = form.Handle();
    EXPECT_EQ(TextOf(window), L"Vantris v0.2.1");
    RECT client{};
    ::GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, FormClientWidth);
    EXPECT_EQ(client.bottom, FormClientHeight);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) << "a fixed dialog frame";

    for (std::size_t i = 0; i < FormControls.size(); ++i) {
        const TControlDescription& expected = FormControls[i];
        const HWND control = form.Control(i);
        SCOPED_TRACE(expected.Name);
        // GetWindowRect answers in screen coordinates while the table is relative to the form, so
        // both corners are mapped before the comparison.
        RECT place{};
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
        EXPECT_EQ(place.left, expected.Left);
        EXPECT_EQ(place.top, expected.Top);
        EXPECT_EQ(place.right - place.left, expected.Width);
        EXPECT_EQ(place.bottom - place.top, expected.Height);
        EXPECT_EQ(TextOf(control), Wide(expected.Caption));
        EXPECT_EQ(::IsWindowEnabled(control) != FALSE, expected.Enabled);
        if (expected.Kind == TControlKind::CheckBox) {
            EXPECT_EQ(::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED, expected.Checked);
        }
        if (expected.Kind == TControlKind::Button) {
            EXPECT_FALSE(::GetWindowLongPtrW(control, GWL_STYLE) & BS_DEFPUSHBUTTON) << "no default button";
        }
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        // A negative lfHeight asks for the character height without internal leading; a positive
        // one would mean the cell height and give smaller letters.
        EXPECT_EQ(font.lfHeight, -FormFontPixels);
        EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    }

    // An assertion rather than an expectation, since the loop below reads one item per table
    // entry.
    ASSERT_EQ(::SendMessageW(form.ExtensionBox, CB_GETCOUNT, 0, 0),
              static_cast<LRESULT>(ExtensionItems.size()));
    for (std::size_t i = 0; i < ExtensionItems.size(); ++i) {
        // Holds 15 characters and the terminator; CB_GETLBTEXT is not told the buffer size, so
        // longer items need a larger array.
        wchar_t item[16]{};
        ::SendMessageW(form.ExtensionBox, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(std::wstring(item), Wide(ExtensionItems[i]));
    }
    EXPECT_EQ(::SendMessageW(form.ExtensionBox, CB_GETCURSEL, 0, 0), ExtensionItemSelected);
    // With TRUE the message returns the low limit, with FALSE the high one.
    EXPECT_EQ(::SendMessageW(form.Progress, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(::SendMessageW(form.Progress, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_FALSE(::GetWindowLongPtrW(form.Progress, GWL_STYLE) & PBS_SMOOTH);
}

TEST_F(WindowTest, TabOrderSkipsTheEditAndTheProgressBar) {
    TMainWindow form(ServicesFor(Script));
    // The first button stands again at the end, so the eighth step checks that the order wraps
    // around.
    const HWND order[] = {form.ChooseSourceButton, form.ConvertButton, form.AboutButton,
                          form.NormalsBox,         form.ExtraUVBox,    form.SplitBox,
                          form.SmoothingBox,       form.ExtensionBox,  form.ChooseSourceButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(::GetNextDlgTabItem(form.Handle(), order[i - 1], FALSE), order[i]) << i;
}

TEST_F(WindowTest, SaveBeforeAnySourceAsksForOneAndOpensNoDialog) {
    TMainWindow form(ServicesFor(Script));
    form.Convert();
    EXPECT_EQ(Script.Messages, std::vector<std::wstring>{L"No file selected. Select a file first!"});
    // Both dialogs record their filter even when cancelled, so this covers the open and the save
    // dialog.
    EXPECT_TRUE(Script.Filters.empty());
}

TEST_F(WindowTest, AboutShowsTwoLinesSeparatedByACarriageReturn) {
    TMainWindow form(ServicesFor(Script));
    ::SendMessageW(form.AboutButton, BM_CLICK, 0, 0);  // the button is wired to its command
    // BM_CLICK was sent, not posted, so the command has finished and its text is recorded by now.
    // The separator is a lone carriage return without a line feed.
    EXPECT_EQ(Script.Messages, std::vector<std::wstring>{L"2026, VantrisTeam.\rhttps://vantris.invalid/"});
}

TEST_F(WindowTest, ConversionDisablesTheSevenControlsUntilTheSavedMessageIsClosed) {
    vantris::testing::WriteWholeFile(Directory / "park.bsp", WorldBytes(4));
    Script.OpenAnswer = WidePath(Directory / "park.bsp");
    // The name has no extension; the run below writes model.obj and model.obj.mtl from it.
    Script.SaveAnswer = WidePath(Directory / "model");
    TMainWindow form(ServicesFor(Script));
    ::SendMessageW(form.SplitBox, BM_SETCHECK, BST_CHECKED, 0);
    form.ChooseSource();
    EXPECT_EQ(TextOf(form.SourceBox), Script.OpenAnswer);
    EXPECT_EQ(Script.Filters.at(0), L"THPS3 BSP File (*.bsp)|*.bsp");

    const HWND seven[] = {form.NormalsBox,         form.ExtraUVBox,    form.SplitBox,   form.SmoothingBox,
                          form.ChooseSourceButton, form.ConvertButton, form.AboutButton};
    std::vector<bool> enabledDuring;
    LRESULT progressDuring = -1;
    // Runs inside Convert while the saved message is up. The extension box is added as an eighth
    // value, the only one expected to stay enabled.
    Script.WhileMessageIsUp = [&] {
        for (HWND control : seven) enabledDuring.push_back(::IsWindowEnabled(control) != FALSE);
        enabledDuring.push_back(::IsWindowEnabled(form.ExtensionBox) != FALSE);
        progressDuring = ::SendMessageW(form.Progress, PBM_GETPOS, 0, 0);
    };
    form.Convert();
    EXPECT_EQ(Script.Filters.at(1), L"OBJ model (*.obj)|*.obj");
    EXPECT_EQ(Script.Messages, std::vector<std::wstring>{L"OBJ file saved."});
    EXPECT_TRUE(Script.Errors.empty());
    EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false, false, false, false, false, false, true}));
    EXPECT_EQ(progressDuring, 100);
    for (HWND control : seven) EXPECT_TRUE(::IsWindowEnabled(control));
    // The source box is disabled outside a run as well, so it is not one of the seven.
    EXPECT_FALSE(::IsWindowEnabled(form.SourceBox));

    // The window writes what the engine writes for the same switches.
    vantris::TConversionOptions options;
    // Must match the split box checked above, or the two outputs would differ for a reason that
    // has nothing to do with the window.
    options.SplitByMaterials = true;
    options.Reading = vantris::WindowReading(vantris::TVertexLayout::Plain, ProgramLeafTypes());
    const std::string target = (Directory / "model").string();
    // Both files are read before ConvertFile runs, because it writes to the same target and
    // replaces them.
    const std::string obj = ReadWholeFile(Directory / "model.obj");
    const std::string mtl = ReadWholeFile(Directory / "model.obj.mtl");
    vantris::ConvertFile((Directory / "park.bsp").string(), target, options);
    EXPECT_EQ(obj, ReadWholeFile(Directory / "model.obj"));
    EXPECT_EQ(mtl, ReadWholeFile(Directory / "model.obj.mtl"));
    EXPECT_NE(mtl.find(".png"), std::string::npos);

    // Choosing again sets the progress bar back to 0.
    form.ChooseSource();
    EXPECT_EQ(::SendMessageW(form.Progress, PBM_GETPOS, 0, 0), 0);
}

TEST_F(WindowTest, MissingSourceShowsTheErrorWithItsFullStopAndLeavesEverythingUsable) {
    Script.OpenAnswer = WidePath(Directory / "gone.bsp");
    Script.SaveAnswer = WidePath(Directory / "model");
    TMainWindow form(ServicesFor(Script));
    // Choosing a file that does not exist raises no error yet; the failure shows only when the
    // conversion starts.
    form.ChooseSource();
    form.Convert();
    EXPECT_EQ(Script.Errors, std::vector<std::wstring>{L"File not found."});
    EXPECT_TRUE(Script.Messages.empty());
    EXPECT_FALSE(std::filesystem::exists(Directory / "model.obj"));
    for (HWND control : {form.NormalsBox, form.ExtraUVBox, form.SplitBox, form.SmoothingBox,
                         form.ChooseSourceButton, form.ConvertButton, form.AboutButton, form.ExtensionBox})
        EXPECT_TRUE(::IsWindowEnabled(control));
    // The full stop is added only where it is missing a closing mark: "Done!" stays as it is, "I/O
    // error 112" gains one, and an empty text stays empty.
    EXPECT_EQ(ErrorDisplayText("Done!"), "Done!");
    EXPECT_EQ(ErrorDisplayText("I/O error 112"), "I/O error 112.");
    EXPECT_EQ(ErrorDisplayText(""), "");
}

TEST_F(WindowTest, CancelledSaveDialogChangesNothing) {
    vantris::testing::WriteWholeFile(Directory / "park.bsp", WorldBytes(1));
    // SaveAnswer is left empty, which the scripted save dialog reports as a cancel.
    Script.OpenAnswer = WidePath(Directory / "park.bsp");
    TMainWindow form(ServicesFor(Script));
    form.ChooseSource();
    form.Convert();
    EXPECT_EQ(Script.Messages, std::vector<std::wstring>{L"Do something, cat!"});
    EXPECT_TRUE(::IsWindowEnabled(form.ConvertButton));
}

// The model holds less than the level: a second box, with the warning icon, says what was written
// against what the level holds and which switches give all of it; a whole model gets none.
TEST_F(WindowTest, AModelShortOfItsLevelIsToldInASecondBox) {
    const std::wstring normalsFit =
        L"The whole level comes with \"BSP have normals data\" checked and \"BSP have extraUV data\" "
        L"unchecked.";
    const std::wstring noneFits =
        L"No setting of the switches gives the whole level. vantris-cli reads a level by its own "
        L"structure instead: \"vantris-cli --check\" on this level tells what it makes of it.";
    // NormalsWorld says how the level is generated and NormalsChecked how the window is told to
    // read it; the third case sets them apart on purpose.
    struct TCase {
        const char* Name;
        bool NormalsWorld;
        const char* Version;
        bool NormalsChecked;
        std::vector<std::wstring> Boxes;
        std::wstring Advice;  // empty: no warning
    } const cases[] = {
        {"plain world, switches fit", false, "game", false, {L"message"}, L""},
        {"normals world, switches fit", true, "game", true, {L"message"}, L""},
        {"normals world read without normals", true, "game", false, {L"error", L"warning"}, normalsFit},
        {"3.7 world, no switch fits", false, "3.7", false, {L"message", L"warning"}, noneFits},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // A fresh script for each case, so boxes do not add up across cases. It hides nothing of
        // the fixture's script, which this test leaves unused, and is declared before the form so
        // that it is destroyed after it.
        TScript script;
        vantris::levelgen::TWorldSummary level;
        vantris::testing::WriteWholeFile(Directory / "level.bsp",
                                         GeneratedWorld(test.NormalsWorld, test.Version, level));
        script.OpenAnswer = WidePath(Directory / "level.bsp");
        script.SaveAnswer = WidePath(Directory / "level");
        TMainWindow form(ServicesFor(script));
        form.ChooseSource();
        ::SendMessageW(form.NormalsBox, BM_SETCHECK, test.NormalsChecked ? BST_CHECKED : BST_UNCHECKED, 0);
        std::vector<bool> convertEnabled;
        script.WhileMessageIsUp = [&] {
            convertEnabled.push_back(::IsWindowEnabled(form.ConvertButton) != FALSE);
        };
        // The copied hook still refers to the same vector, so states seen behind the message and
        // behind the warning are collected together.
        script.WhileWarningIsUp = script.WhileMessageIsUp;
        form.Convert();

        EXPECT_EQ(script.Boxes, test.Boxes);
        // No true value may appear. An empty vector would pass too, but the box list checked just
        // before shows that a hooked box came up.
        EXPECT_EQ(std::count(convertEnabled.begin(), convertEnabled.end(), true), 0)
            << "the boxes come while the run's controls are off";
        EXPECT_TRUE(::IsWindowEnabled(form.ConvertButton));
        EXPECT_EQ(::SendMessageW(form.NormalsBox, BM_GETCHECK, 0, 0) == BST_CHECKED, test.NormalsChecked)
            << "the window never picks the switches";
        if (test.Advice.empty()) {
            EXPECT_TRUE(script.Warnings.empty());
            continue;
        }
        // Guards the front() below; a failure here leaves the whole test, not just this case.
        ASSERT_EQ(script.Warnings.size(), 1u);
        // The counts come from the file on disk, so the numbers in the warning are checked against
        // what was really written.
        const auto [vertices, triangles] = ModelCounts(ReadWholeFile(Directory / "level.obj"));
        EXPECT_LT(triangles, level.Triangles);
        // The first box decides the wording: after an error the text says "Written before the
        // error", otherwise "Written".
        const bool failed = test.Boxes.front() == L"error";
        EXPECT_EQ(script.Warnings.front(),
                  L"The model does not hold the whole level.\r\n" +
                      std::wstring(failed ? L"Written before the error: " : L"Written: ") +
                      std::to_wstring(vertices) + L" vertices and " + std::to_wstring(triangles) +
                      L" triangles.\r\nThe level holds " + std::to_wstring(level.Vertices) +
                      L" vertices and " + std::to_wstring(level.Triangles) + L" triangles.\r\n\r\n" +
                      test.Advice);
    }
}

TEST_F(WindowTest, ClosingDuringARunStopsItAfterTheCurrentChunk) {
    vantris::testing::WriteWholeFile(Directory / "park.bsp", WorldBytes(6));
    Script.OpenAnswer = WidePath(Directory / "park.bsp");
    Script.SaveAnswer = WidePath(Directory / "model");
    TMainWindow form(ServicesFor(Script));
    form.ChooseSource();
    // The close arrives with the first events the run lets through.
    ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
    // The close was posted, not sent, so it waits in the queue until the run handles messages;
    // sending it would have closed the window before the run began.
    form.Convert();
    EXPECT_TRUE(Script.Messages.empty()) << "no \"OBJ file saved.\" for a stopped run";
    EXPECT_EQ(form.Handle(), nullptr) << "the window is gone";
    // Read before the full conversion below, which writes to the same file name.
    const std::string partial = ReadWholeFile(Directory / "model.obj");
    vantris::TConversionOptions options;
    options.Reading = vantris::WindowReading(vantris::TVertexLayout::Plain, ProgramLeafTypes());
    vantris::ConvertFile((Directory / "park.bsp").string(), (Directory / "model").string(), options);
    const std::string whole = ReadWholeFile(Directory / "model.obj");
    EXPECT_FALSE(partial.empty());
    EXPECT_LT(partial.size(), whole.size());
    // The stopped output must be a true prefix: if it holds 300 bytes, they equal the first 300 of
    // the full file. The two checks above rule out an empty file and a finished run.
    EXPECT_EQ(whole.compare(0, partial.size(), partial), 0) << "a stop keeps what was written";
}

}  // namespace
