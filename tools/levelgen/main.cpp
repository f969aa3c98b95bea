// vantris-genlevel: writes a generated world to a file, for tests, benchmarks and the sample.
// Exit codes: 0 done, 1 the file could not be written, 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "LevelGenerator.h"

namespace {

using namespace vantris::levelgen;

// Turns the command line into a TCommand, then streams a generated world into the file it names.
// ParseCommand applies the options in the order given and checks them as a whole before Run opens
// OUTPUT, so a usage error leaves an existing file untouched. Run gives the generator a sink that
// writes to a C stream, and prints the summary once that stream has closed without error. Failures
// travel up as exceptions: main turns a TUsageError into exit code 2, and a standard exception
// from Run into 1.
constexpr int ExitWriteFailed = 1;
constexpr int ExitUsage = 2;

// The defaults quoted here repeat the initial values in TWorldOptions (seed 1, 1 << 20 bytes, 4096
// vertices, 16 materials, 3 per sector), and the limits 65535 and 600 repeat constants of
// LevelGenerator.h. Nothing ties the text to them, so change both together.
const char* const Usage =
    "usage: vantris-genlevel OUTPUT [options]\n"
    "Writes a generated RenderWare world (.bsp) to OUTPUT.\n"
    "\n"
    "  --seed N                   seed of the generator (default 1)\n"
    "  --size BYTES               approximate file length: bytes, or with K, M or G (default 1M)\n"
    "  --sectors N                exactly N sectors instead of a length\n"
    "  --layout L                 plain, normals, extra-uv or both (default plain)\n"
    "  --strips                   meshes as triangle strips instead of triangle lists\n"
    "  --plugin129                a 0x129 plugin chunk in every sector\n"
    "  --rw VERSION               written as RenderWare VERSION writes a world: 3.1, 3.5, 3.6, 3.7\n"
    "                             (stamp, World Struct, triangle order), or game (the default)\n"
    "  --world-struct BYTES       length of the World's Struct (64; 52 as 3.1 has it; any other)\n"
    "  --no-colours               sectors without vertex colours\n"
    "  --no-uv                    sectors without texture coordinates\n"
    "  --all-textured             every material with a texture (else every fifth has none)\n"
    "  --tinted                   materials in colours of their own, every seventh translucent\n"
    "                             (alpha 96)\n"
    "  --rooms N                  N by N open-topped rooms (1 to 6) in one sector instead of a\n"
    "                             terrain; with --tinted one wall of each is translucent\n"
    "  --plugin-data              plugin chunks holding data in the World, sector and material\n"
    "                             Extensions\n"
    "  --max-vertices N           vertices per sector at most, 4 to 65535 (default 4096)\n"
    "  --materials N              materials of the world, 1 to 600 (default 16)\n"
    "  --materials-per-sector N   meshes per sector at most (default 3)\n"
    "  --texture-names FILE       the textured materials name the textures listed in FILE, one\n"
    "                             a line, in turn (no alpha masks): a world for a real dictionary\n"
    "  --summary                  print what the converter will make of it, as 'key value' lines\n"
    "  --help                     print this text\n";

class TUsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TWriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads plain decimal digits: a sign, a space or a suffix such as K throws. The option name is
// passed in just for the message.
std::uint64_t ParseNumber(std::string_view option, std::string_view text, std::uint64_t maximum) {
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        // Tests the limit before multiplying, so value * 10 can not wrap even when maximum is
        // UINT64_MAX. With maximum 4096 and value 409, a digit 6 gives (4096 - 6) / 10 = 409 and
        // is accepted; a digit 7 gives 4089 / 10 = 408, less than 409, and throws.
        if (c < '0' || c > '9' || value > (maximum - static_cast<std::uint64_t>(c - '0')) / 10)
            throw TUsageError(std::string(option) + " takes a number up to " + std::to_string(maximum) +
                              ", not '" + std::string(text) + "'");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        any = true;
    }
    // Empty text, as in "--seed=", skips the loop and would otherwise pass as 0.
    if (!any) throw TUsageError(std::string(option) + " takes a number");
    return value;
}

// When Help is set, Output may be empty and Options have not been checked as a whole.
struct TCommand {
    std::string Output;
    TWorldOptions Options;
    bool Summary = false;
    bool Help = false;
};

TCommand ParseCommand(int argc, char** argv) {
    TCommand command;
    // TargetBytes has a default, so its value can not tell whether --size was given; the clash
    // with --sectors needs this flag.
    bool sawSize = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> inlineValue;
        // "--seed=5" is split into "--seed" and the inline value "5". An argument without the
        // leading "--" is left whole, so an OUTPUT path may contain '='.
        if (arg.starts_with("--")) {
            if (const auto equals = arg.find('='); equals != std::string_view::npos) {
                inlineValue = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        }
        // Without an inline value this advances i past the next argument, so a branch must call it
        // once at most. That argument is taken whatever it looks like: in "--sectors --strips" the
        // text "--strips" becomes the value, and ParseNumber rejects it.
        auto value = [&]() -> std::string_view {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw TUsageError(std::string(arg) + " needs a value");
            return argv[++i];
        };
        // Each option without a value calls this first, so that "--strips=no" is an error instead
        // of switching strips on.
        auto flag = [&] {
            if (inlineValue) throw TUsageError(std::string(arg) + " takes no value");
        };

        if (arg == "--help" || arg == "-h") {
            command.Help = true;
        } else if (arg == "--seed") {
            command.Options.Seed = ParseNumber(arg, value(), UINT64_MAX);
        } else if (arg == "--size") {
            const std::string_view text = value();
            const auto bytes = ParseByteSize(text);
            if (!bytes)
                throw TUsageError("--size takes bytes, or a number with K, M or G, not '" +
                                  std::string(text) + "'");
            command.Options.TargetBytes = *bytes;
            sawSize = true;
        } else if (arg == "--sectors") {
            command.Options.Sectors = static_cast<std::uint32_t>(ParseNumber(arg, value(), 1u << 24));
            // 0 in Sectors means that TargetBytes decides the length, so it can not stand for a
            // count here.
            if (command.Options.Sectors == 0) throw TUsageError("--sectors takes at least 1");
        } else if (arg == "--layout") {
            const std::string_view layout = value();
            // Each name sets both switches, so the last --layout wins. Colours and TexCoords are
            // not touched, which lets --no-colours and --no-uv stand before or after it.
            TLayout& l = command.Options.Layout;
            if (layout == "plain")
                l.Normals = l.ExtraUV = false;
            else if (layout == "normals")
                l.Normals = true, l.ExtraUV = false;
            else if (layout == "extra-uv")
                l.Normals = false, l.ExtraUV = true;
            else if (layout == "both")
                l.Normals = l.ExtraUV = true;
            else
                throw TUsageError("--layout takes plain, normals, extra-uv or both, not '" +
                                  std::string(layout) + "'");
        } else if (arg == "--strips") {
            flag();
            command.Options.Meshes = TMeshKind::TriangleStrips;
        } else if (arg == "--plugin129") {
            flag();
            command.Options.Plugin129 = true;
        } else if (arg == "--rw") {
            const std::string_view version = value();
            // Changes the options at once, so a --world-struct further along the command line
            // replaces the length chosen here.
            if (!ApplyRenderWareVersion(command.Options, version))
                throw TUsageError("--rw takes game, 3.1, 3.5, 3.6 or 3.7, not '" + std::string(version) +
                                  "'");
        } else if (arg == "--world-struct") {
            command.Options.WorldStructBytes = static_cast<std::uint32_t>(ParseNumber(arg, value(), 4096));
        } else if (arg == "--no-colours") {
            flag();
            command.Options.Layout.Colours = false;
        } else if (arg == "--no-uv") {
            flag();
            command.Options.Layout.TexCoords = false;
        } else if (arg == "--all-textured") {
            flag();
            command.Options.EveryMaterialTextured = true;
        } else if (arg == "--plugin-data") {
            flag();
            command.Options.PluginData = true;
        } else if (arg == "--tinted") {
            flag();
            command.Options.TintedMaterials = true;
        } else if (arg == "--rooms") {
            // 0 is accepted and keeps the terrain, because Run calls GenerateRooms for a count
            // above 0.
            command.Options.Rooms = static_cast<std::uint32_t>(ParseNumber(arg, value(), 6));
        } else if (arg == "--max-vertices") {
            // The UINT32_MAX limit here and in the next two options just keeps the cast from
            // losing bits. The narrower ranges are left to PlannedWorldBytes after the loop.
            command.Options.MaxVertices = static_cast<std::uint32_t>(ParseNumber(arg, value(), UINT32_MAX));
        } else if (arg == "--materials") {
            command.Options.Materials = static_cast<std::uint32_t>(ParseNumber(arg, value(), UINT32_MAX));
        } else if (arg == "--materials-per-sector") {
            command.Options.MaterialsPerSector =
                static_cast<std::uint32_t>(ParseNumber(arg, value(), UINT32_MAX));
        } else if (arg == "--texture-names") {
            const std::string file(value());
            // The list is read during parsing, so a file that can not be opened is a usage error,
            // reported before OUTPUT is created. Names are appended, so a repeated option extends
            // the list.
            std::ifstream names(file);
            if (!names) throw TUsageError("cannot read " + file);
            for (std::string name; std::getline(names, name);) {
                // getline leaves the '\r' of a CRLF line ending, which would become part of the
                // texture name. Blank lines are dropped.
                if (!name.empty() && name.back() == '\r') name.pop_back();
                if (!name.empty()) command.Options.TextureNames.push_back(name);
            }
            if (command.Options.TextureNames.empty()) throw TUsageError(file + " names no texture");
        } else if (arg == "--summary") {
            flag();
            command.Summary = true;
        } else if (arg.starts_with("-") && arg != "-") {
            throw TUsageError("unknown option " + std::string(arg));
        } else if (command.Output.empty()) {
            command.Output = arg;
        } else {
            throw TUsageError("only one OUTPUT may be given");
        }
    }
    // Comes before the checks so that --help works without OUTPUT. The loop has still read every
    // argument, so a bad option beside --help is reported.
    if (command.Help) return command;
    if (command.Output.empty()) throw TUsageError("OUTPUT is missing");
    if (sawSize && command.Options.Sectors != 0)
        throw TUsageError("--size can not be used together with --sectors");
    try {
        // Called for its exceptions; the length is discarded. Translating invalid_argument gives
        // such options exit code 2.
        PlannedWorldBytes(command.Options);
    } catch (const std::invalid_argument& e) {
        throw TUsageError(e.what());
    }
    return command;
}

[[noreturn]] void WriteFailed(const std::string& path, int error) {
    throw TWriteError("cannot write " + path + ": " + std::strerror(error));
}

int Run(const TCommand& command) {
    std::FILE* file = std::fopen(command.Output.c_str(), "wb");
    if (!file) throw TWriteError("cannot create " + command.Output + ": " + std::strerror(errno));
    // setvbuf has to come before any other operation on the stream. The 1 MiB buffer gathers the
    // generator's small pieces into fewer writes.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    TWorldSummary summary;
    try {
        const TByteSink sink = [&](std::span<const std::uint8_t> bytes) {
            // A short count throws out through the generator and ends the run. The part already
            // written stays on disk.
            if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
                WriteFailed(command.Output, errno);
        };
        summary = command.Options.Rooms > 0 ? GenerateRooms(command.Options, sink)
                                            : GenerateWorld(command.Options, sink);
        // Pushes out buffered bytes inside the try, so a full disk that shows up this late is
        // reported and the stream still gets closed.
        if (std::fflush(file) != 0) WriteFailed(command.Output, errno);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    // Outside the try because fclose ends the stream even when it fails; the handler above would
    // close it a second time.
    if (std::fclose(file) != 0) WriteFailed(command.Output, errno);

    if (command.Summary) {
        std::cout << "bytes " << summary.Bytes << '\n'
                  << "sectors " << summary.Sectors << '\n'
                  << "vertices " << summary.Vertices << '\n'
                  << "texture_coordinates " << summary.TexCoords << '\n'
                  << "triangles " << summary.Triangles << '\n'
                  << "materials " << summary.Materials << '\n'
                  << "textured_materials " << summary.TexturedMaterials << '\n'
                  << "face_lines " << summary.FaceLines << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TCommand command;
    try {
        command = ParseCommand(argc, argv);
    } catch (const TUsageError& e) {
        std::cerr << "vantris-genlevel: " << e.what() << "\n(see vantris-genlevel --help)\n";
        return ExitUsage;
    }
    if (command.Help) {
        std::cout << Usage;
        return 0;
    }
    try {
        return Run(command);
    } catch (const TWriteError& e) {
        std::cerr << "vantris-genlevel: " << e.what() << '\n';
        return ExitWriteFailed;
    } catch (const std::exception& e) {
        std::cerr << "vantris-genlevel: internal error: " << e.what() << '\n';
        return ExitWriteFailed;
    }
}
