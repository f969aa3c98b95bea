// Fuzz target over a world converted with --textures beside it, as vantris-cli runs it: the
// input is one switch byte (the output format, embedding, the reading, --split), a 16-bit length
// and that many bytes of world, then the dictionary. The world's positions and material names
// reach the glTF writer (or the OBJ and MTL), the dictionary's names and pixels the PNG files.
// Whatever the bytes: the run ends with 0 or 1; the world and the dictionary are as they were; a
// failed run leaves the empty folder empty (whole or nothing) and a good one leaves only its
// model, its MTL or buffer and PNG files (none when they are embedded), no temporary; a .gltf written is
// JSON. Anything else aborts, so the fuzzer keeps the input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Batch.h"
#include "CommandLine.h"
#include "Console.h"
#include "FuzzFiles.h"
#include "MiniJson.h"

namespace {

using vantris::fuzz::Fail;
using vantris::fuzz::MakeWorkDirectory;
using vantris::fuzz::ReadFile;
using vantris::fuzz::WriteFile;

bool Same(const std::string& text, std::span<const std::uint8_t> bytes) {
    return text.size() == bytes.size() &&
           std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// One directory per process, in RAM when the system has /dev/shm; removed when the process ends.
const std::filesystem::path& WorkDirectory() {
    static const std::filesystem::path path = MakeWorkDirectory("vantris-fuzz-textured");
    return path;
}

enum TSwitch : std::uint8_t {
    FormatMask = 0x03,  // 0 OBJ, 1 .glb, 2 .gltf, 3 .glb
    Embed = 0x04,
    WindowReading = 0x08,    // --layout plain instead of the structured reading
    Split = 0x10,            // OBJ only
    TwoDictionaries = 0x20,  // the dictionary given twice: every name of the second is left out
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    using namespace vantris::cli;
    if (size < 3) return 0;
    const std::uint8_t switches = data[0];
    const std::size_t worldLength = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    const std::span<const std::uint8_t> world(data + 3, worldLength);
    const std::span<const std::uint8_t> dictionary(data + 3 + worldLength, size - 3 - worldLength);

    const fs::path& work = WorkDirectory();
    const fs::path out = work / "out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directory(out);
    WriteFile(work / "level.bsp", world);
    WriteFile(work / "park.txd", dictionary);

    std::vector<std::string> args = {
        "vantris-cli", "-q",        (work / "level.bsp").string(), "--textures", (work / "park.txd").string(),
        "-d",          out.string()};
    const int format = switches & FormatMask;
    const std::string model = format == 0 ? "level.obj" : format == 2 ? "level.gltf" : "level.glb";
    if (format != 0) args.insert(args.end(), {"--format", format == 2 ? "gltf" : "glb"});
    if (format != 0 && (switches & Embed)) args.push_back("--embed-textures");
    if (switches & WindowReading) args.insert(args.end(), {"--layout", "plain"});
    if ((switches & Split) && format == 0) args.push_back("--split");  // glTF has a primitive per material
    if (switches & TwoDictionaries) args.insert(args.end(), {"--textures", (work / "park.txd").string()});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const TParseResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!parsed.Error.empty()) Fail("refused: " + parsed.Error);
    TConsole console(false);
    const int status = RunBatch(parsed.Settings, console);
    if (status != 0 && status != 1) Fail("exit status " + std::to_string(status));

    if (!Same(ReadFile(work / "level.bsp"), world)) Fail("the run changed its world");
    if (!Same(ReadFile(work / "park.txd"), dictionary)) Fail("the run changed its dictionary");
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        files.push_back(entry.path().filename().string());
    if (status == 1) {
        if (!files.empty()) Fail("a failed run left " + files.front());
        return 0;
    }
    bool modelFound = false;
    for (const std::string& file : files) {
        if (file == model) {
            modelFound = true;
            continue;
        }
        const bool companion =
            (format == 0 && file == "level.obj.mtl") || (format == 2 && file == "level.bin");
        const bool image = file.ends_with(".png") && file.find(".vantris-") == std::string::npos;
        if (!companion && !(image && !((switches & Embed) && format != 0)))
            Fail("the run left " + file + " beside " + model);
    }
    if (!modelFound) Fail("the run wrote no " + model);
    if (format == 2) {
        try {
            vantris::testing::TJsonReader(ReadFile(out / model)).Document();
        } catch (const std::exception& error) {
            Fail(std::string("the .gltf is not JSON: ") + error.what());
        }
    }
    return 0;
}
