// Fuzz target over a whole conversion run: the input becomes the source file (after two bytes that
// choose the switches), the run writes its OBJ and MTL into a RAM-backed directory, and whatever
// the source holds the run must end with one of its messages, leave its source as it was, and
// leave output made of whole lines; the layout survey then walks the same file. Anything else
// aborts, so the fuzzer keeps the input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "Conversion.h"
#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "reading/ReadingChoice.h"
#include "RunChecks.h"

using vantris::fuzz::Fail;
using vantris::fuzz::MakeWorkDirectory;
using vantris::fuzz::ReadFile;
using vantris::fuzz::WriteFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string work = MakeWorkDirectory("vantris-fuzz").string();
    const vantris::fuzz::TFuzzRun run = vantris::fuzz::DecodeInput({data, size});
    const std::string source = work + "/level.bsp";
    const std::string target = work + (run.TargetWithObj ? "/out.obj" : "/out");
    WriteFile(source, run.Source);

    vantris::TConversionHooks hooks;
    hooks.ReportProgress = [](int percentage) {
        if (percentage < 0 || percentage > 100) Fail("progress out of range: " + std::to_string(percentage));
    };
    // Only the run's own error may leave it; anything else (std::bad_alloc, std::length_error)
    // escapes here and ends the process, which the fuzzer reports.
    try {
        vantris::ConvertFile(source, target, run.Options, hooks);
    } catch (const vantris::TRunError& error) {
        if (!vantris::fuzz::IsRunError(error))
            Fail(std::string("message of no run, or of another kind: ") + error.what());
    }

    // The survey walks the same file for the command line's reading and --check: a readable file
    // never makes it fail, and what stopped its walk is one of the run's messages.
    try {
        vantris::TSurveyOptions surveyOptions;
        surveyOptions.CountFaces = run.Options.Reading.Structured;
        const vantris::TLevelSurvey survey = vantris::SurveyLevel(source, surveyOptions);
        if (!survey.Contents.Damage.empty() && !vantris::fuzz::IsRunMessage(survey.Contents.Damage))
            Fail("survey damage of no run: " + survey.Contents.Damage);
        const std::string failure = vantris::StructuredFailure(survey);
        if (!failure.empty() && !vantris::fuzz::IsRunMessage(failure))
            Fail("survey failure of no run: " + failure);
        (void)vantris::ChooseLayout(survey.Layouts);
    } catch (const vantris::TRunError& error) {
        Fail(std::string("the survey failed on a readable file: ") + error.what());
    }

    const std::string after = ReadFile(source);
    if (after.size() != run.Source.size() ||
        !std::equal(after.begin(), after.end(), run.Source.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        Fail("the run changed its source");
    // Every run here gets as far as creating both files and writing the header block.
    if (const std::string fault = vantris::fuzz::ObjTextFault(ReadFile(work + "/out.obj"), "out.obj.mtl");
        !fault.empty())
        Fail(fault);
    if (const std::string fault =
            vantris::fuzz::MtlTextFault(ReadFile(work + "/out.obj.mtl"), run.Options.LevelLook);
        !fault.empty())
        Fail(fault);
    return 0;
}
