#pragma once
// The run behind the window's save command: its check boxes and extension box as the run's
// options, its controls as the run's hooks, and what is shown after it. Shared by the Qt and the
// Win32 window; it knows no toolkit.
#include <exception>
#include <functional>
#include <string>

#include "Conversion.h"

namespace vantris::ui {

// The four check boxes, read once when the run starts: they are disabled until it is over.
struct TWindowSwitches {
    bool Normals = false;
    bool ExtraUV = false;
    bool SplitByMaterials = false;
    bool SmoothingGroups = true;
};

// What the window does for a run.
struct TWindowCalls {
    // The extension box's text, asked afresh for every MTL entry: a change during the run reaches
    // the entries after it.
    std::function<std::string()> ExtensionText;
    // Once the source is open and the files are made: the check boxes and buttons go off.
    std::function<void()> DisableRunControls;
    // After every chunk: the window's pending events, then its progress bar.
    std::function<void()> ProcessMessages;
    std::function<void(int percentage)> ShowProgress;
    // Asked after every chunk: true ends the run there (the window was closed).
    std::function<bool()> CloseRequested;
};

// The run's options for the switches and the extension box, with this program's leaf list.
TConversionOptions WindowOptions(const TWindowSwitches& switches, std::function<std::string()> extensionText);

// How a run of the window ended.
struct TWindowRun {
    TRunOutcome Outcome = TRunOutcome::Completed;
    std::exception_ptr Failure;  // set: the run ended with this error
    std::string SourcePath;
    TReading Reading = WindowReading(TVertexLayout::Plain);
    TRunSummary Summary;

    // The warning that follows the completion message or the error box, empty when there is
    // nothing to warn of: the level is looked at again, so it is asked only when it is shown.
    std::string ShortfallWarning() const;
};

// Converts as the window's save command does. What the run raises is caught and handed back in
// Failure; the run controls stay off, for the window to turn on once it has shown the outcome.
TWindowRun RunFromWindow(const std::string& sourcePath, const std::string& targetPath,
                         const TWindowSwitches& switches, const TWindowCalls& calls);

}  // namespace vantris::ui
