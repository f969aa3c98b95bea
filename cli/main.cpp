// vantris-cli: converts levels to OBJ and MTL from the command line, on the same engine as the
// window programs and with the same output for the same switches.
#include <cstdio>

#include "Batch.h"
#include "CommandLine.h"
#include "Console.h"
#include "ProgramIdentity.h"

int main(int argc, char** argv) {
    using namespace vantris::cli;
    const TParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "vantris-cli: %s\n%s", parsed.Error.c_str(), UsageText);
        return ExitUsage;
    }
    const TSettings& settings = parsed.Settings;
    switch (settings.Action) {
        case TAction::Help:
            std::printf("%s\n%s", UsageText, HelpText);
            return ExitOk;
        case TAction::Version:
            std::printf("vantris-cli %s\n", vantris::ProgramVersion);
            return ExitOk;
        case TAction::Convert:
        case TAction::Check: break;
    }
    TConsole console(!settings.Quiet);
    return RunBatch(settings, console);
}
