// vantris-cli: converts levels to OBJ and MTL from the command line, on the same engine as the
// window programs and with the same output for the same switches.
#include <cstdio>
#include <string>
#include <vector>

#include "Batch.h"
#include "CommandLine.h"
#include "Console.h"
#include "ConsoleWindow.h"
#include "Interruption.h"
#include "JsonMessages.h"
#include "Messages.h"
#include "platform/FileSystem.h"
#include "ProgramIdentity.h"
#include "platform/Process.h"

namespace {

// Sources as the system's shell leaves them: on Windows, `*` and `?` are the program's to expand.
// Each pattern that matches no file is said so and fails; false when that leaves nothing to do
// or -o would get several sources.
bool ExpandSourcePatterns(vantris::cli::TSettings& settings, vantris::cli::TConsole& console, int& failures) {
    using namespace vantris::cli;
    std::vector<std::string> sources;
    bool anyPattern = false;
    for (const std::string& source : settings.Sources) {
        bool pattern = false;
        std::vector<std::string> files = vantris::platform::FilesMatching(source, pattern);
        anyPattern |= pattern;
        if (files.empty()) {
            Tell(console, settings.Messages, TMessageKind::Error, source,
                 EscapedName(source) + ": no file matches");
            ++failures;
        }
        sources.insert(sources.end(), files.begin(), files.end());
    }
    if (!anyPattern) return true;
    settings.Sources = std::move(sources);
    if (settings.Target && settings.Sources.size() > 1) {
        Tell(console, settings.Messages, TMessageKind::Error, {},
             "-o takes one source, but the patterns name " + std::to_string(settings.Sources.size()) +
                 " files");
        failures = -1;
        return false;
    }
    return !settings.Sources.empty();
}

int Run(int argc, char** argv) {
    using namespace vantris::cli;
    // Before any file is opened: no output may take the number of a closed standard stream, and
    // a closed pipe is a write error from the first line on (--help included).
    vantris::platform::KeepStandardStreamsTaken();
    vantris::platform::IgnoreWriteSignals();
    const TParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.Error.empty()) {
        // Started with nothing at all, the short usage answers; a mistake takes one line.
        if (argc <= 1)
            std::fprintf(stderr, "%s%s\n", UsageText, HelpPointer);
        else
            std::fprintf(stderr, "vantris-cli: %s (%s)\n", parsed.Error.c_str(), HelpPointer);
        return ExitUsage;
    }
    TSettings settings = parsed.Settings;
    // JSON lines take the place of the bar.
    TConsole console(!settings.Quiet && settings.Messages == TMessageForm::Text);
    switch (settings.Action) {
        case TAction::Help: {
            std::string help = std::string(UsageText) + "\n" + HelpText;
            help.pop_back();  // Out ends the line
            console.Out(help);
        }
            return FinishOutput(console, ExitOk);
        case TAction::Version:
            console.Out(std::string("vantris-cli ") + vantris::ProgramVersion);
            return FinishOutput(console, ExitOk);
        case TAction::Convert:
        case TAction::Check:
            break;
    }
    int unmatched = 0;
    if (!ExpandSourcePatterns(settings, console, unmatched))
        return FinishOutput(console, unmatched < 0 ? ExitUsage : ExitFailed);
    int status = RunBatch(settings, console);
    if (unmatched > 0 && status == ExitOk) status = ExitFailed;
    // Stopped by a signal: the runs have cleaned up; the program ends as the signal ends it.
    if (StopSignal() != 0) {
        FinishOutput(console, status);
        EndByStopSignal();
    }
    return FinishOutput(console, status);
}

}  // namespace

int main(int argc, char** argv) {
    // Paths in messages are UTF-8: the console shows them as such while the program runs.
    const vantris::platform::TUtf8Console utf8Console;
    // Inside, like every path, the arguments are UTF-8, whatever the system hands over.
    std::vector<std::string> arguments = vantris::platform::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const int status = Run(static_cast<int>(arguments.size()), pointers.data());
    // Files dropped on the program: its own console would close before its lines were read.
    vantris::cli::HoldOwnConsoleOpen();
    return status;
}
