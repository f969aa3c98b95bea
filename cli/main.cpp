// vantris-cli: converts levels to OBJ and MTL from the command line, on the same engine as the
// window programs and with the same output for the same switches.
#include <cstdio>
#include <string>

#include "Batch.h"
#include "CommandLine.h"
#include "Console.h"
#include "Interruption.h"
#include "ProgramIdentity.h"

int main(int argc, char** argv) {
    using namespace vantris::cli;
    const TParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "vantris-cli: %s\n%s", parsed.Error.c_str(), UsageText);
        return ExitUsage;
    }
    const TSettings& settings = parsed.Settings;
    TConsole console(!settings.Quiet);
    switch (settings.Action) {
        case TAction::Help:
        {
            std::string help = std::string(UsageText) + "\n" + HelpText;
            help.pop_back();  // Out ends the line
            console.Out(help);
        }
            return FinishOutput(console, ExitOk);
        case TAction::Version:
            console.Out(std::string("vantris-cli ") + vantris::ProgramVersion);
            return FinishOutput(console, ExitOk);
        case TAction::Convert:
        case TAction::Check: break;
    }
    const int status = RunBatch(settings, console);
    // Stopped by a signal: the runs have cleaned up; the program ends as the signal ends it.
    if (StopSignal() != 0) {
        FinishOutput(console, status);
        EndByStopSignal();
    }
    return FinishOutput(console, status);
}
