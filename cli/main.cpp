// vantris-cli: converts a level to OBJ and MTL from the command line, on the same engine as the
// window programs and with the same output for the same switches.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ConvertFile.h"
#include "ProgramIdentity.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: vantris-cli SOURCE [-o TARGET] [--normals] [--extra-uv] [--split] [--no-smoothing]\n"
    "                   [--ext TEXT] [--classic]\n"
    "       vantris-cli --help | --version\n";

const char* const Help =
    "Converts a THPS3 level (a RenderWare binary stream world, .bsp) into a Wavefront OBJ model\n"
    "and its MTL material library.\n"
    "\n"
    "  SOURCE          the level file to read; it is never changed\n"
    "  -o TARGET       the OBJ file to write; \".obj\" is appended unless TARGET ends in \".obj\".\n"
    "                  Default: SOURCE without a final \".bsp\" (any case). The MTL file is the\n"
    "                  OBJ file's name with \".mtl\" appended (level.obj.mtl).\n"
    "  --normals       the level's sectors carry vertex normals\n"
    "  --extra-uv      the level's sectors carry a second texture-coordinate set\n"
    "  --split         a group per material mesh (g Object_N_M) instead of one per sector\n"
    "  --no-smoothing  no smoothing-group lines\n"
    "  --ext TEXT      texture file extension written after each texture name (default .png);\n"
    "                  used exactly as given, even empty\n"
    "  --classic       read plugin chunk 0x129 as VantrisClassic does\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "Example:\n"
    "  vantris-cli levels/skatepark.bsp -o out/skatepark --ext .tga\n"
    "    writes out/skatepark.obj and out/skatepark.obj.mtl\n"
    "\n"
    "Exit status: 0 converted, 1 the conversion failed, 2 bad usage.\n";

struct TSettings {
    std::string Source;
    std::string Target;
    bool HasTarget = false;
    std::string Extension = ".png";
    vantris::TConversionOptions Options;
};

int UsageError(const std::string& what) {
    std::fprintf(stderr, "vantris-cli: %s\n%s", what.c_str(), Usage);
    return ExitUsage;
}

// SOURCE without a final ".bsp" in any case.
std::string DefaultTarget(const std::string& source) {
    if (source.size() >= 4 && strncasecmp(source.c_str() + source.size() - 4, ".bsp", 4) == 0)
        return source.substr(0, source.size() - 4);
    return source;
}

}  // namespace

int main(int argc, char** argv) {
    TSettings settings;
    bool haveSource = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(Usage, stdout);
            std::fputs("\n", stdout);
            std::fputs(Help, stdout);
            return ExitOk;
        } else if (!optionsEnded && arg == "--version") {
            std::printf("vantris-cli %s\n", vantris::ProgramVersion);
            return ExitOk;
        } else if (!optionsEnded && arg == "-o") {
            const char* target = value(arg);
            if (!target) return UsageError("-o needs a target path");
            if (settings.HasTarget) return UsageError("-o given twice");
            settings.Target = target;
            settings.HasTarget = true;
        } else if (!optionsEnded && arg == "--ext") {
            const char* extension = value(arg);
            if (!extension) return UsageError("--ext needs a text (use --ext \"\" for none)");
            settings.Extension = extension;
        } else if (!optionsEnded && arg == "--normals") {
            settings.Options.HasNormals = true;
        } else if (!optionsEnded && arg == "--extra-uv") {
            settings.Options.HasExtraUV = true;
        } else if (!optionsEnded && arg == "--split") {
            settings.Options.SplitByMaterials = true;
        } else if (!optionsEnded && arg == "--no-smoothing") {
            settings.Options.SmoothingGroups = false;
        } else if (!optionsEnded && arg == "--classic") {
            settings.Options.LeafTypes = vantris::VantrisClassicLeafTypes;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else {
            if (haveSource) return UsageError("only one SOURCE can be given");
            settings.Source = std::string(arg);
            haveSource = true;
        }
    }
    if (!haveSource) return UsageError("no SOURCE given");

    const std::string target = settings.HasTarget ? settings.Target : DefaultTarget(settings.Source);
    const std::string extension = settings.Extension;
    settings.Options.TextureExtension = [extension] { return extension; };
    try {
        vantris::ConvertFile(settings.Source, target, settings.Options);
    } catch (const vantris::TRunError& error) {
        std::fprintf(stderr, "vantris-cli: %s\n", error.what());
        return ExitFailed;
    }
    const std::string objPath = vantris::ObjPathFor(target);
    std::printf("wrote %s and %s\n", objPath.c_str(), vantris::MtlPathFor(objPath).c_str());
    return ExitOk;
}
