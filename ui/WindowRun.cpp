/*
 * Turns the window's switches and callbacks into a single ConvertFile call and returns its end as
 * a value the window can read after the run.
 */
#include "WindowRun.h"

#include <utility>

#include "ProgramLeafTypes.h"
#include "RunCoverage.h"

namespace vantris::ui {

TConversionOptions WindowOptions(const TWindowSwitches& switches,
                                 std::function<std::string()> extensionText) {
    TConversionOptions options;
    options.Reading = WindowReading(LayoutOf(switches.Normals, switches.ExtraUV), ProgramLeafTypes());
    options.SplitByMaterials = switches.SplitByMaterials;
    options.SmoothingGroups = switches.SmoothingGroups;
    // The function itself is passed on, not its current text.
    options.TextureExtension = std::move(extensionText);
    return options;
}

std::string TWindowRun::ShortfallWarning() const {
    return Failure ? WarningAfterError(SourcePath, Reading, Failure)
                   : WarningAfterRun(SourcePath, Reading, Summary);
}

TWindowRun RunFromWindow(const std::string& sourcePath, const std::string& targetPath,
                         const TWindowSwitches& switches, const TWindowCalls& calls) {
    const TConversionOptions options = WindowOptions(switches, calls.ExtensionText);
    TWindowRun run;
    run.SourcePath = sourcePath;
    run.Reading = options.Reading;
    TConversionHooks hooks;
    hooks.RunStarted = calls.DisableRunControls;
    hooks.ProcessPendingEvents = calls.ProcessMessages;
    hooks.ReportProgress = calls.ShowProgress;
    hooks.StopRequested = calls.CloseRequested;
    // ConvertFile reports the summary through this hook, into the local run that is returned
    // below; if it throws first, Summary keeps its defaults.
    hooks.RunFinished = [&run](const TRunSummary& written) { run.Summary = written; };
    try {
        run.Outcome = ConvertFile(sourcePath, targetPath, options, hooks);
    } catch (...) {
        // Outcome still holds its default Completed here, so a caller has to look at Failure
        // before Outcome.
        run.Failure = std::current_exception();
    }
    return run;
}

}  // namespace vantris::ui
