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
#include "FuzzInput.h"
#include "reading/ReadingChoice.h"
#include "RunChecks.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "vantris fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return bytes;
    char block[65536];
    for (ssize_t got; (got = ::read(handle, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    ::close(handle);
    return bytes;
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0) Fail("cannot write " + path);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (put <= 0) Fail("cannot write " + path);
        done += static_cast<std::size_t>(put);
    }
    ::close(handle);
}

// One directory per process, in RAM when the system has /dev/shm; removed when the process ends.
class TWorkDirectory {
public:
    TWorkDirectory() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/vantris-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) Fail("mkdtemp failed");
        Path = pattern;
        static std::string removeAtExit;
        removeAtExit = Path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
    }
    std::string Path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TWorkDirectory work;
    const vantris::fuzz::TFuzzRun run = vantris::fuzz::DecodeInput({data, size});
    const std::string source = work.Path + "/level.bsp";
    const std::string target = work.Path + (run.TargetWithObj ? "/out.obj" : "/out");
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
        if (!vantris::fuzz::IsRunMessage(error.what()))
            Fail(std::string("message of no run: ") + error.what());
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
    if (const std::string fault =
            vantris::fuzz::ObjTextFault(ReadFile(work.Path + "/out.obj"), "out.obj.mtl");
        !fault.empty())
        Fail(fault);
    if (const std::string fault =
            vantris::fuzz::MtlTextFault(ReadFile(work.Path + "/out.obj.mtl"), run.Options.LevelLook);
        !fault.empty())
        Fail(fault);
    return 0;
}
