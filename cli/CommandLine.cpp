/*
 * Turns the argument list into one settings record and answers the questions later steps ask of
 * it. ParseCommandLine walks the arguments once, folds the two layout flags into one layout, and
 * passes the result to CheckCombinations, which refuses options that contradict each other; an
 * empty Error means the settings may be used. The functions after it derive things from those
 * settings and keep no state between calls: TargetFor gives a target, OutputPathsFor turns it into
 * file names for the format OutputFormatOf picks, and SwitchedReading and ConversionOptionsFor
 * prepare the conversion. They count on the contradictions having been refused and do not look for
 * them again.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "AsciiCase.h"
#include "Conversion.h"
#include "GltfConversion.h"
#include "platform/Paths.h"
#include "stream/ChunkTypes.h"

namespace vantris::cli {

const char* const UsageText =
    "usage: vantris-cli SOURCE... [-o TARGET | -d DIR] [-j N] [--format F] [-q]\n"
    "         [--layout L | --normals --extra-uv] [--classic] [--split]\n"
    "         [--no-smoothing] [--ext TEXT] [--vertex-colors] [--keep-partial]\n"
    "         [--textures DICTIONARY]... [--no-textures] [--embed-textures]\n"
    "         [--messages text|json] [--unlit] [--scale S]\n"
    "       vantris-cli DICTIONARY... [-d DIR] [-j N] [-q]\n"
    "       vantris-cli --check SOURCE... [--layout L | --normals --extra-uv]\n"
    "         [--classic]\n"
    "       vantris-cli --help | --version\n";

// Carries no line end of its own, unlike the usage and help texts.
const char* const HelpPointer = "vantris-cli --help tells every option";

// One literal joined from adjacent strings, so each line must bring its own \n or it runs into the
// next. The text also promises behaviour that is decided below, such as targets, refusals and
// defaults, so a change there usually needs one here.
const char* const HelpText =
    "Converts THPS3 levels (RenderWare binary stream worlds, .bsp) into Wavefront\n"
    "OBJ models with their MTL material libraries, or into glTF 2.0. A source is\n"
    "only ever read.\n"
    "\n"
    "Sources and targets\n"
    "  SOURCE...       level files. Each is converted next to itself: the target is\n"
    "                  SOURCE without a final \".bsp\" (any case), then \".obj\" unless\n"
    "                  it ends in \".obj\" already; the MTL file is the OBJ file's\n"
    "                  name with \".mtl\" appended.\n"
    "                    vantris-cli levels/park.bsp\n"
    "                  writes levels/park.obj and levels/park.obj.mtl. A file that\n"
    "                  is no level (a .dff model, a .zip, a folder) is named for\n"
    "                  what it is.\n"
    "  -o TARGET       the target of a single SOURCE; .glb or .gltf picks glTF.\n"
    "                  Another model format's extension (.fbx, .dae) is refused.\n"
    "                    vantris-cli park.bsp -o out/park\n"
    "  -d DIR          every target in the existing folder DIR, named after its\n"
    "                  source. The model's mtllib line names its library by its\n"
    "                  bare file name, which 3D tools look for beside the model.\n"
    "                    vantris-cli levels/*.bsp -d out\n"
    "  -j N            convert N files at once (default: one per processor core).\n"
    "                    vantris-cli -j 2 levels/*.bsp\n"
    "                  One failed file does not stop the others; the exit status is\n"
    "                  1 when any failed. Files are reported in the order given,\n"
    "                  and a last line sums up the batch. Two sources that would\n"
    "                  write one file, and targets that name a folder, are refused\n"
    "                  before anything is converted. Values may be attached:\n"
    "                  -j2, -dout, -oout/park.\n"
    "  Dropped files   on Windows, files dropped on vantris-cli.exe convert as\n"
    "                  SOURCE... does, each beside itself, textured when its\n"
    "                  dictionary is there; a window the program opened itself\n"
    "                  waits for a key before it closes.\n"
    "\n"
    "Textures\n"
    "  A dictionary beside a level (park.txd or park.tdx for park.bsp, any case) is\n"
    "  used without being named: the images its materials use are written as PNG\n"
    "  beside the model and the MTL file names them (map_Kd; map_d for an image\n"
    "  with alpha). The line after the file says which dictionary it was.\n"
    "  --textures DICTIONARY\n"
    "                  a texture dictionary of the levels instead (repeatable): the\n"
    "                  first one given that holds a name wins; names match in any\n"
    "                  case.\n"
    "                    vantris-cli park.bsp --textures textures/park.txd\n"
    "  --no-textures   no dictionary beside a level is used.\n"
    "                    vantris-cli --no-textures park.bsp\n"
    "  DICTIONARY      a source whose first chunk is a Texture Dictionary (.txd,\n"
    "                  .tdx, any name): one PNG per texture, <name>.png, into -d DIR\n"
    "                  or beside it, all or none of them.\n"
    "                    vantris-cli park.tdx -d textures\n"
    "  With the window programs' reading (--layout, --classic) the OBJ and MTL\n"
    "  files stay exactly theirs: the dictionary beside writes the PNG images their\n"
    "  map_Kd lines name (with --ext .png, the default), and --textures rewrites\n"
    "  the maps as above.\n"
    "\n"
    "What a failed or interrupted run leaves\n"
    "  Each run writes its files under hidden temporary names beside the targets\n"
    "  and renames them into place only when it succeeded. A run that fails, or is\n"
    "  stopped by Ctrl-C, SIGTERM or SIGHUP, removes them: earlier files stay\n"
    "  exactly as they were. A signal stops every run after its current chunk and\n"
    "  starts no other; a second one ends the program at once.\n"
    "  --keep-partial  write straight to the targets and keep what a failed or\n"
    "                  stopped run wrote, as the window programs do (an earlier\n"
    "                  file is emptied first). A damaged level is written up to the\n"
    "                  damage, and the run still fails with the damage message.\n"
    "                    vantris-cli --keep-partial park.bsp\n"
    "\n"
    "Reading\n"
    "  Without a layout switch a file is read by its own structure: the World's\n"
    "  chunk tree, format flags and version decide each sector's layout and the\n"
    "  order of each triangle's words; plugin chunks are skipped whole; every\n"
    "  material gets its faces and an MTL entry. A damaged file (cut short, a chunk\n"
    "  past its parent's end, a sector that fits no layout) is not converted, and\n"
    "  the message says what and at which byte.\n"
    "  A layout switch, or --classic, reads as the window programs do instead (a\n"
    "  flat walk of the chunk headers, the layout as given) and writes exactly what\n"
    "  they write; what the structured reading would find is then a warning.\n"
    "  --layout L      plain, normals, extra-uv or both: the window programs'\n"
    "                  reading with that layout; auto: the structured reading.\n"
    "                    vantris-cli --layout normals park.bsp\n"
    "                  A warning names the layout that fits when the given does not.\n"
    "  --normals       same as --layout normals; with --extra-uv, --layout both.\n"
    "                    vantris-cli --normals park.bsp\n"
    "  --extra-uv      same as --layout extra-uv; with --normals, --layout both.\n"
    "                    vantris-cli --extra-uv park.bsp\n"
    "  --classic       read as VantrisClassic does: the window programs' reading,\n"
    "                  entering plugin chunk 0x129 (--layout plain unless given).\n"
    "                    vantris-cli --classic park.bsp\n"
    "\n"
    "Output\n"
    "  --format F      obj (the default), glb or gltf, for -d and for targets named\n"
    "                  after their source. A .glb is one file; a .gltf has its\n"
    "                  buffer beside it in X.bin. glTF keeps positions exact, the\n"
    "                  world's normals, and the prelit colours as COLOR_0.\n"
    "                    vantris-cli --format glb levels/*.bsp -d out\n"
    "  --embed-textures\n"
    "                  glTF: put each texture image into the file instead of\n"
    "                  naming it: the dictionary's images, and any other that\n"
    "                  exists (NAME plus --ext, PNG or JPEG, beside the target or\n"
    "                  the source). A .gltf holds them in its .bin. An image found\n"
    "                  nowhere is warned of and shown by a magenta and black\n"
    "                  stand-in.\n"
    "                    vantris-cli --embed-textures park.bsp -o park.glb\n"
    "  --split         one group per material mesh (g Object_N_M), not per sector.\n"
    "                    vantris-cli --split park.bsp\n"
    "  --no-smoothing  no smoothing-group lines.\n"
    "                    vantris-cli --no-smoothing park.bsp\n"
    "  --ext TEXT      texture file extension after each texture name in the MTL\n"
    "                  file (default .png), used exactly as given, even empty.\n"
    "                    vantris-cli --ext .tga park.bsp\n"
    "  --vertex-colors write each vertex's prelit colour after its position,\n"
    "                  \"v x y z r g b\", each channel the byte divided by 255. Not\n"
    "                  standard OBJ, but widely read.\n"
    "                    vantris-cli --vertex-colors park.bsp\n"
    "  --unlit         glTF: materials shadeless (KHR_materials_unlit): texture times\n"
    "                  prelit colours, as the game drew its levels, bright without\n"
    "                  any lamp. Without it the scene's lights light them.\n"
    "                    vantris-cli --unlit park.bsp -o park.glb\n"
    "  --scale S       multiply every position by S (a positive number), for OBJ\n"
    "                  and glTF of the structured reading, not the window programs'\n"
    "                  reading. A unit imports as one metre; the game's levels\n"
    "                  measure as inches, so 0.0254 gives metres.\n"
    "                    vantris-cli --scale 0.0254 park.bsp -o park.glb\n"
    "\n"
    "Reports\n"
    "  --check         read each SOURCE and tell what it holds, writing nothing.\n"
    "                  For a level: version, World flags and the layout they give,\n"
    "                  the triangle order, vertices, triangles and whether each is\n"
    "                  written once, materials, Bin Meshes, plugin chunks, and\n"
    "                  whether layout switches given fit; exit status 1 when the\n"
    "                  reading chosen cannot convert it completely. For a texture\n"
    "                  dictionary: each texture's name, size, format and alpha.\n"
    "                    vantris-cli --check --layout normals park.bsp\n"
    "                    vantris-cli --check park.txd\n"
    "  -q, --quiet     no progress bar, no line per converted file and no batch\n"
    "                  summary; warnings and errors are still printed.\n"
    "                    vantris-cli -q levels/*.bsp -d out\n"
    "                  Without -q, when standard error is a terminal, a progress\n"
    "                  bar (percent, MB/s, the file and what it is doing) is drawn\n"
    "                  there; after each file one line tells the source, its\n"
    "                  outputs, sectors, vertices, faces, materials and seconds.\n"
    "  --messages json one JSON object a line on standard output instead of\n"
    "                  the lines above, for a program that runs vantris-cli\n"
    "                  (the Blender add-on does); -q changes nothing. Each has\n"
    "                  a \"type\":\n"
    "                    progress   bytes_done, bytes_total, files_done, files,\n"
    "                               seconds: at the start, then a few times a\n"
    "                               second\n"
    "                    warning    source, message: the text above\n"
    "                    error      source (none when not one file's), message\n"
    "                    converted  source, outputs [...], sectors, vertices,\n"
    "                               faces, materials, images, seconds\n"
    "                    finished   files, converted, failed, not_converted,\n"
    "                               seconds: the last line of a batch that ran\n"
    "                               (one refused before it began ends after\n"
    "                               its error, exit status 2)\n"
    "                  Names are UTF-8 (a byte that is not becomes U+FFFD); a\n"
    "                  usage error (exit status 2) is still text on standard\n"
    "                  error.\n"
    "                    vantris-cli --messages json park.bsp -o park.glb\n"
    "  --help          this text.\n"
    "  --version       the program's version.\n"
    "  --              every later argument is a SOURCE, even one that begins\n"
    "                  with \"-\".\n"
    "\n"
    "Messages name the file: \"vantris-cli: SOURCE: MESSAGE\" for the source,\n"
    "\"vantris-cli: TARGET (target of SOURCE): MESSAGE\" for an output. \"I/O error N\"\n"
    "is followed by the system's description, damage by its chunk and byte.\n"
    "\n"
    "Exit status: 0 everything converted (or checked and fitting), 1 a file\n"
    "failed, was refused or did not pass --check, or a report could not be\n"
    "written to standard output, 2 bad usage or targets refused; a run stopped by\n"
    "a signal ends by that signal.\n";

namespace {

// Compares with the spellings LayoutName gives, so a layout is accepted under exactly the name it
// is reported by. The match is case-sensitive, and the caller turns nullopt into the message that
// lists the choices.
std::optional<TVertexLayout> ParseLayoutName(std::string_view name) {
    for (TVertexLayout layout : AllVertexLayouts)
        if (name == LayoutName(layout)) return layout;
    return std::nullopt;
}

// Accepts plain decimal digits only, from 1 to 1024: "8" and "008" give 8, while "", "0", "+4",
// "4x" and "1025" give nullopt.
std::optional<unsigned> ParseJobCount(std::string_view text) {
    constexpr unsigned MaxJobs = 1024;
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing the limit after each digit also prevents overflow: value is at most 1024 before
        // the next step, so it can reach no more than 10249, however long the text is.
        if (value > MaxJobs) return std::nullopt;
    }
    // Zero passes the digit loop, so it has to be refused separately.
    if (value == 0) return std::nullopt;
    return value;
}

using platform::BaseNameOf;
// Used only when a path is put together. Taking a path apart goes by platform::NameEnds, which may
// hold more than one character.
constexpr char Separator = platform::PreferredSeparator;

// The braces build a two-character string, a dot and the platform's separator. "./" is tested
// besides, so that it also counts where the separator is a backslash. Longer spellings such as
// "././" do not match and are treated as ordinary folders.
bool IsCurrentDirectory(std::string_view directory) {
    return directory == "." || directory == std::string{'.', Separator} || directory == "./";
}

std::string WithoutBspSuffix(const std::string& source) {
    // The 4 is the length of ".bsp". One suffix is removed, in any case: "PARK.BSP" becomes
    // "PARK", and "a.bsp.bsp" becomes "a.bsp".
    if (EndsWithIgnoringAsciiCase(source, ".bsp")) return source.substr(0, source.size() - 4);
    return source;
}

// Gives the spelling that --format accepts, so a refusal can quote the option back as the user
// would type it.
const char* FormatName(TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Glb:
            return "glb";
        case TOutputFormat::Gltf:
            return "gltf";
        default:
            return "obj";
    }
}

// The format a target's own extension names; ".obj" counts only as written, as the engine's rule has it.
std::optional<TOutputFormat> FormatOfTarget(std::string_view target) {
    if (EndsWithIgnoringAsciiCase(target, ".glb")) return TOutputFormat::Glb;
    if (EndsWithIgnoringAsciiCase(target, ".gltf")) return TOutputFormat::Gltf;
    // "park.OBJ" therefore names no format here, and OutputFormatOf goes on to --format or the
    // default for it.
    if (target.ends_with(".obj")) return TOutputFormat::Obj;
    return std::nullopt;
}

// Refusals that need the whole command line.
// The extension of -o when it names a model format this program does not write (".fbx"): such a
// target would quietly become "a.fbx.obj".
std::string ForeignModelExtension(const std::string& target) {
    const auto dot = target.find_last_of('.');
    // A separator after the last dot means the dot belongs to a folder, as in "out.fbx/park", and
    // the target itself has no extension.
    if (dot == std::string::npos || target.find_first_of(platform::NameEnds, dot) != std::string::npos)
        return {};
    // Lower case lets one table entry match every spelling: "park.FBX" yields ".fbx", which is
    // also the form the message shows.
    const std::string extension = AsciiLowerCase(std::string_view(target).substr(dot));
    for (const std::string_view foreign :
         {".fbx", ".dae", ".3ds", ".stl", ".ply", ".blend", ".usd", ".usda", ".usdc", ".usdz", ".x3d", ".wrl",
          ".abc", ".dxf", ".lwo", ".x",   ".dff", ".bsp",   ".mtl", ".bin",  ".png",  ".txd",  ".tdx"})
        if (extension == foreign) return extension;
    // An extension missing from the table is let through, so "park.v2" is accepted as a plain name
    // with a dot in it.
    return {};
}

// Returns the message of the first rule broken, or an empty string when all hold. The order of the
// tests therefore decides which message a user with several conflicts sees. It must run after the
// whole line is read, since the options may come in any order, and after --normals and --extra-uv
// have been folded into the settings, since ReadsByStructure looks at the result.
std::string CheckCombinations(const TSettings& settings, bool sawNormals, bool sawExtraUV, bool sawLayout) {
    if (settings.Sources.empty()) return "no SOURCE given";
    if (sawLayout && sawNormals) return "--layout can not be used together with --normals";
    if (sawLayout && sawExtraUV) return "--layout can not be used together with --extra-uv";
    // --classic names the window programs' reading; auto is the structured one.
    if (settings.LayoutMode == TLayoutMode::Auto && settings.Classic)
        return "--layout auto can not be used together with --classic";
    if (settings.Target && settings.Directory) return "-o can not be used together with -d";
    if (settings.Target) {
        // The name goes into the message, so the user learns which extension was taken for a model
        // format. This is tested before the --check rules, so --check with -o park.fbx reports the
        // extension.
        if (const std::string foreign = ForeignModelExtension(*settings.Target); !foreign.empty())
            return "-o " + *settings.Target + ": vantris-cli writes OBJ (.obj) and glTF (.glb, .gltf), not " +
                   foreign + "; name the target so, or give it without an extension";
    }
    if (settings.Action == TAction::Check) {
        if (settings.Target) return "--check writes nothing and can not be used together with -o";
        if (settings.Directory) return "--check writes nothing and can not be used together with -d";
    }
    // TargetFor returns the -o text whatever the source is, so several sources would all get the
    // same target.
    if (settings.Target && settings.Sources.size() > 1)
        return "-o names the target of a single SOURCE; use -d DIR for several";
    if (settings.KeepPartial && settings.Action != TAction::Convert)
        return "--keep-partial applies to conversions only";
    if (settings.Action == TAction::Check && (settings.Format || settings.EmbedTextures))
        return "--check writes nothing and can not be used together with --format or --embed-textures";
    // Stays empty without -o, and also when the target's extension names no format; in both cases
    // --format has nothing to contradict.
    const std::optional<TOutputFormat> named =
        settings.Target ? FormatOfTarget(*settings.Target) : std::nullopt;
    // "-o park.glb --format gltf" is refused, while "-o park.glb --format glb" and "-o park
    // --format glb" pass. OutputFormatOf relies on this when it lets the target's extension win.
    if (named && settings.Format && *named != *settings.Format)
        return "--format " + std::string(FormatName(*settings.Format)) +
               " can not be used together with -o " + *settings.Target;
    if (settings.Action == TAction::Check && (settings.ScaleGiven || settings.Unlit))
        return "--check writes nothing and can not be used together with --scale or --unlit";
    // ScaleGiven is asked rather than Scale, so even "--scale 1", which would change no position,
    // is refused here.
    if (settings.ScaleGiven && !ReadsByStructure(settings))
        return "--scale applies to the structured reading only; the window programs' reading "
               "(--layout, --normals, --extra-uv, --classic) writes positions as they are";
    // The effective format is needed, not just --format, because "-o park.glb" selects glTF on its
    // own. Each branch refuses the switches that only have a meaning for the other kind of output.
    if (OutputFormatOf(settings) == TOutputFormat::Obj) {
        if (settings.EmbedTextures)
            return "--embed-textures applies to glTF output only (--format glb or gltf)";
        if (settings.Unlit) return "--unlit applies to glTF output only (--format glb or gltf)";
    } else {
        if (settings.SplitByMaterials)
            return "--split shapes OBJ output only; glTF has a primitive per material";
        if (!settings.SmoothingGroups) return "--no-smoothing shapes OBJ output only; glTF carries normals";
        if (settings.VertexColors)
            return "--vertex-colors shapes OBJ output only; glTF always has the colours";
    }
    // One dictionary among the sources is enough to set this, so the rules below also refuse a mix
    // of levels and dictionaries when one of those options is given.
    const bool dictionaries =
        std::any_of(settings.Sources.begin(), settings.Sources.end(), IsDictionarySource);
    if (!settings.TextureDictionaries.empty() && settings.Action == TAction::Check)
        return "--check writes nothing and can not be used together with --textures";
    if (settings.NoTextures && !settings.TextureDictionaries.empty())
        return "--no-textures can not be used together with --textures";
    if (dictionaries && !settings.TextureDictionaries.empty())
        return "--textures can not be used together with a texture dictionary SOURCE";
    // A dictionary gives one PNG per texture, each named after its texture, so a single target
    // name has nothing to apply to.
    if (dictionaries && settings.Target) return "-o can not be used with a texture dictionary; use -d DIR";
    if (dictionaries && settings.KeepPartial)
        return "--keep-partial can not be used with a texture dictionary";
    if (settings.Messages == TMessageForm::Json && settings.Action == TAction::Check)
        return "--messages json applies to conversions; --check tells its report as text";
    return {};
}

}  // namespace

// Reads from argv[1] on and stops at the first argument it can not accept. The settings returned
// with an error hold only what came before it and are not meant to be used. Repeated options
// differ: -o, -d, --layout, --format and --scale are refused the second time, --textures collects,
// and for -j, --ext and --messages the last one counts.
TParseResult ParseCommandLine(int argc, const char* const* argv) {
    TParseResult result;
    TSettings& settings = result.Settings;
    bool optionsEnded = false;
    bool sawNormals = false;
    bool sawExtraUV = false;
    bool sawLayout = false;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" and an empty argument are too short to be options and become sources. After
        // "--" everything does, which is how a file named "-q" can be given.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            settings.Sources.emplace_back(arg);
            continue;
        }
        // "--name=value" for the long options that take a value, "-jN" for -j.
        std::optional<std::string_view> attached;
        // Only the first "=" divides, so "--textures=a=b.txd" keeps "a=b.txd" as its value.
        // "--ext=" leaves an attached value that is empty but present, which is different from a
        // missing one.
        if (arg.starts_with("--")) {
            if (const auto equals = arg.find('='); equals != std::string_view::npos) {
                attached = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        } else if (arg.size() > 2 && (arg[1] == 'j' || arg[1] == 'd' || arg[1] == 'o')) {
            // "-j2", "-dout", "-opark.obj", as such tools take them.
            attached = arg.substr(2);
            // Cutting the argument down to two characters lets "-j2" reach the same branch as "-j
            // 2". Other short options are left whole, so "-qx" ends up as an unknown option.
            arg = arg.substr(0, 2);
        }
        bool missing = false;
        // Fetches the option's value: the attached text if there is any, otherwise the next
        // argument, whatever it begins with. Taking the next argument advances the loop's own i,
        // so that it is not read again as a source; a branch must therefore call this just once.
        // Callers test missing afterwards, because an empty view alone may also be a value the
        // user gave.
        auto value = [&]() -> std::string_view {
            if (attached) return *attached;
            if (i + 1 >= argc) {
                missing = true;
                return {};
            }
            return argv[++i];
        };
        // Hands back a copy of the result with the message in it, so a branch can report an error
        // and leave the parser in one statement.
        auto fail = [&](std::string message) {
            result.Error = std::move(message);
            return result;
        };
        // Each option whose branch calls value() has to be listed here; otherwise its
        // "--name=value" form is refused just below, although "--name value" works.
        const bool takesValue = arg == "-o" || arg == "-d" || arg == "-j" || arg == "--ext" ||
                                arg == "--layout" || arg == "--format" || arg == "--textures" ||
                                arg == "--messages" || arg == "--scale";
        // Without this test the text after "=" would be dropped silently: "--quiet=0" would switch
        // quiet on.
        if (attached && !takesValue) return fail(std::string(arg) + " takes no value");

        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returning at once skips CheckCombinations, so help needs no source and ignores
            // whatever follows it. An error earlier on the line still comes first.
            settings.Action = TAction::Help;
            return result;
        } else if (arg == "--version") {
            settings.Action = TAction::Version;
            return result;
        } else if (arg == "-o") {
            const std::string_view target = value();
            if (missing) return fail("-o needs a target path");
            if (settings.Target) return fail("-o given twice");
            settings.Target = std::string(target);
        } else if (arg == "-d") {
            const std::string_view directory = value();
            // An empty folder has to stop here: TargetFor would join it as a separator plus the
            // name, which is "/park" where the separator is a slash, a file in the root folder.
            if (missing || directory.empty()) return fail("-d needs a directory");
            if (settings.Directory) return fail("-d given twice");
            settings.Directory = std::string(directory);
        } else if (arg == "-j") {
            const std::string_view count = value();
            // Parsing before the test for missing does no harm, because the empty text of a
            // missing value gives nullopt too.
            const auto jobs = ParseJobCount(count);
            if (missing || !jobs) return fail("-j needs a number of files from 1 to 1024");
            settings.Jobs = *jobs;
        } else if (arg == "--ext") {
            const std::string_view extension = value();
            if (missing) return fail("--ext needs a text (use --ext \"\" for none)");
            // An empty text is a real choice here, meaning no extension, so only a missing value
            // is an error.
            settings.Extension = std::string(extension);
        } else if (arg == "--textures") {
            const std::string_view dictionary = value();
            if (missing || dictionary.empty()) return fail("--textures needs a texture dictionary");
            // The order given is kept, because the first dictionary that holds a name is the one
            // that supplies it.
            settings.TextureDictionaries.emplace_back(dictionary);
        } else if (arg == "--layout") {
            const std::string_view name = value();
            if (missing) return fail("--layout needs auto, plain, normals, extra-uv or both");
            if (sawLayout) return fail("--layout given twice");
            sawLayout = true;
            // Auto is a way of reading and not a vertex layout, so it is handled before the layout
            // names and leaves settings.Layout alone.
            if (name == "auto") {
                settings.LayoutMode = TLayoutMode::Auto;
            } else if (const auto layout = ParseLayoutName(name)) {
                settings.LayoutMode = TLayoutMode::Explicit;
                settings.Layout = *layout;
            } else {
                return fail("--layout takes auto, plain, normals, extra-uv or both, not '" +
                            std::string(name) + "'");
            }
        } else if (arg == "--normals") {
            // Only noted for now: whether the layout is normals or both depends on --extra-uv,
            // which may still follow.
            sawNormals = true;
        } else if (arg == "--extra-uv") {
            sawExtraUV = true;
        } else if (arg == "--split") {
            settings.SplitByMaterials = true;
        } else if (arg == "--no-smoothing") {
            settings.SmoothingGroups = false;
        } else if (arg == "--classic") {
            settings.Classic = true;
        } else if (arg == "--vertex-colors") {
            settings.VertexColors = true;
        } else if (arg == "--check") {
            settings.Action = TAction::Check;
        } else if (arg == "--keep-partial") {
            settings.KeepPartial = true;
        } else if (arg == "--format") {
            const std::string_view name = value();
            if (missing) return fail("--format needs obj, glb or gltf");
            if (settings.Format) return fail("--format given twice");
            if (name == "obj")
                settings.Format = TOutputFormat::Obj;
            else if (name == "glb")
                settings.Format = TOutputFormat::Glb;
            else if (name == "gltf")
                settings.Format = TOutputFormat::Gltf;
            else
                return fail("--format takes obj, glb or gltf, not '" + std::string(name) + "'");
        } else if (arg == "--no-textures") {
            settings.NoTextures = true;
        } else if (arg == "--embed-textures") {
            settings.EmbedTextures = true;
        } else if (arg == "--messages") {
            const std::string_view form = value();
            if (missing) return fail("--messages needs text or json");
            if (form == "text")
                settings.Messages = TMessageForm::Text;
            else if (form == "json")
                settings.Messages = TMessageForm::Json;
            else
                return fail("--messages takes text or json, not '" + std::string(form) + "'");
        } else if (arg == "--unlit") {
            settings.Unlit = true;
        } else if (arg == "--scale") {
            const std::string_view text = value();
            float scale = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
            // Each test catches something different. "abc" and "1e99" set error, "0.0254m" stops
            // before the end of the text, "inf" parses but is not finite, and "0" and "-1" fail
            // the last test. A missing value is an empty range, which from_chars rejects as well.
            if (missing || error != std::errc() || end != text.data() + text.size() ||
                !std::isfinite(scale) || !(scale > 0))
                return fail("--scale needs a positive number, such as 0.0254 (inches to metres), not '" +
                            std::string(text) + "'");
            if (settings.ScaleGiven) return fail("--scale given twice");
            settings.ScaleGiven = true;
            settings.Scale = scale;
        } else if (arg == "-q" || arg == "--quiet") {
            settings.Quiet = true;
        } else {
            // Empty when no option is near enough or several are equally near; the message then
            // leaves out the question.
            const std::string nearest = NearestOption(arg);
            return fail("unknown option " + std::string(arg) +
                        (nearest.empty() ? std::string() : "; did you mean " + nearest + "?"));
        }
    }
    // Both flags give one layout, whatever their order. This overwrites a layout set by --layout,
    // which does not matter because CheckCombinations refuses that mixture; it is told through the
    // saw flags, since the settings no longer show it.
    if (sawNormals || sawExtraUV) {
        settings.LayoutMode = TLayoutMode::Explicit;
        settings.Layout = LayoutOf(sawNormals, sawExtraUV);
    }
    result.Error = CheckCombinations(settings, sawNormals, sawExtraUV, sawLayout);
    return result;
}

// Gives the target before any output extension is added. For "levels/park.bsp" that is
// "levels/park" without -d, "out/park" with "-d out" or "-d out/" where the separator is a slash,
// and "park" with "-d .". A path given with -o is returned unchanged, so a ".bsp" is only ever
// removed from a source's name.
std::string TargetFor(const TSettings& settings, const std::string& source) {
    if (settings.Target) return *settings.Target;
    const std::string base = WithoutBspSuffix(source);
    if (!settings.Directory) return base;
    // "-d ." names the target without a folder, as the user would write it.
    if (IsCurrentDirectory(*settings.Directory)) return std::string(BaseNameOf(base));
    std::string target = *settings.Directory;
    // The test for empty comes first because back() must not be called on an empty string. A
    // folder that already ends in a separator gets no second one.
    if (target.empty() || platform::NameEnds.find(target.back()) == std::string_view::npos)
        target += Separator;
    // Only the last part of the source's path is kept, so "a/park.bsp" and "b/park.bsp" both
    // become "out/park" with "-d out". Nothing here notices such a clash; the caller has to
    // compare the targets.
    target += BaseNameOf(base);
    return target;
}

// The target's own extension goes first, then --format, then OBJ. "-o park.glb" is thus glTF
// without --format, and "-o park --format glb" takes the format from the option.
TOutputFormat OutputFormatOf(const TSettings& settings) {
    if (settings.Target) {
        if (const auto named = FormatOfTarget(*settings.Target)) return *named;
    }
    return settings.Format.value_or(TOutputFormat::Obj);
}

// The first path is the model and the second the file that goes with it. Take both from here
// rather than building them elsewhere, so that the companion's name always follows the model's.
TOutputPaths OutputPathsFor(const TSettings& settings, const std::string& target) {
    switch (OutputFormatOf(settings)) {
        case TOutputFormat::Glb:
            // A .glb is a single file, so the companion path is left empty and callers must expect
            // that.
            return {GltfPathFor(target, TOutputFormat::Glb), {}};
        case TOutputFormat::Gltf: {
            std::string gltf = GltfPathFor(target, TOutputFormat::Gltf);
            // The companion is named from the finished path, not from the bare target, and this
            // has to happen before the path is moved into the result.
            std::string bin = BinPathFor(gltf);
            return {std::move(gltf), std::move(bin)};
        }
        default: {
            std::string obj = ObjPathFor(target);
            std::string mtl = MtlPathFor(obj);
            return {std::move(obj), std::move(mtl)};
        }
    }
}

// Goes by the name alone and never opens the file, which lets CheckCombinations use it before
// anything is read. A dictionary under another extension gives false here.
bool IsDictionarySource(const std::string& source) {
    return EndsWithIgnoringAsciiCase(source, ".txd") || EndsWithIgnoringAsciiCase(source, ".tdx");
}

namespace {

// Edits (a letter added, dropped, changed, or two swapped) that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows of the distance table are enough: row is being filled for the first i letters of
    // a, before belongs to i - 1, and previous to i - 2, which only the swap rule needs.
    std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), previous(b.size() + 1);
    // Row zero: making the first j letters of b out of nothing takes j additions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // On entry row still holds the last result and before the one ahead of it. Swapping first
        // saves that older row as previous, and then before can be overwritten with row; in the
        // other order it would be lost.
        previous.swap(before);
        before = row;
        // Turning i letters into nothing takes i removals.
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = before[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            // The cheapest of dropping a letter of a, adding a letter of b, and changing one into
            // the other, where changing costs nothing if the two are equal.
            row[j] = std::min({before[j] + 1, row[j - 1] + 1, change});
            // Two neighbouring letters in swapped order count as one edit instead of two:
            // "--slpit" is 1 away from "--split". The tests on i and j also keep previous from
            // being read before it holds a real row.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], previous[j - 2] + 1);
        }
    }
    return row[b.size()];
}

// NearestOption can suggest only what stands in this table. ParseCommandLine does not consult it,
// so an entry here does not make an option accepted.
constexpr std::string_view LongOptions[] = {
    "--help",        "--version",      "--layout", "--normals",        "--extra-uv",
    "--split",       "--no-smoothing", "--ext",    "--classic",        "--vertex-colors",
    "--check",       "--keep-partial", "--format", "--embed-textures", "--textures",
    "--no-textures", "--quiet"};

}  // namespace

// Looks for the one option the user most likely meant and returns an empty string if there is none
// or the choice is not clear. The argument is first given exactly two leading dashes, so a wrong
// number of dashes costs no edits. A beginning of at least five characters, dashes included,
// counts as one edit however much is missing, so "--embed" finds "--embed-textures".
std::string NearestOption(std::string_view misspelt) {
    std::string_view nearest;
    std::size_t best = 3;  // farther than two edits is another word
    std::size_t ties = 0;
    // "-textures" or "textures" for "--textures".
    std::string dashed(misspelt);
    while (!dashed.empty() && dashed[0] == '-') dashed.erase(0, 1);
    dashed = "--" + dashed;
    for (const std::string_view option : LongOptions) {
        // A beginning that only one option has: "--textur", "--embed".
        std::size_t distance =
            option.starts_with(dashed) && dashed.size() >= 5 ? 1 : EditDistance(dashed, option);
        // Strictly less, so a distance of 3 never becomes a suggestion, and a nearer option starts
        // the count of ties afresh.
        if (distance < best) {
            best = distance;
            nearest = option;
            ties = 1;
        } else if (distance == best) {
            // Options at distance 3 are counted here too while nothing nearer is known. That is
            // harmless, because nearest is still empty and an empty string is returned either way.
            ++ties;
        }
    }
    // Two equally near options give no suggestion: "--no-" begins both "--no-smoothing" and
    // "--no-textures", so naming either would be a guess.
    return ties == 1 ? std::string(nearest) : std::string();
}

// Puts fileName in the target's folder: "out/park" and "wall.png" give "out/wall.png". The
// separator is kept as the target has it, and a target without a folder gives the bare file name.
std::string BesideTarget(const std::string& target, const std::string& fileName) {
    const auto slash = target.find_last_of(platform::NameEnds);
    return slash == std::string::npos ? fileName : target.substr(0, slash + 1) + fileName;
}

// True for "--layout auto" and when neither a layout nor --classic was given. An explicit layout
// always makes it false, even "--layout plain". Auto is not tested against Classic, since
// CheckCombinations refuses that pair.
bool ReadsByStructure(const TSettings& settings) {
    return settings.LayoutMode == TLayoutMode::Auto ||
           (settings.LayoutMode == TLayoutMode::Default && !settings.Classic);
}

// The nullopt tells the caller that the switches fix no reading and that it has to come from the
// file's own structure. Otherwise the reading depends on the settings alone and is the same for
// every source.
std::optional<TReading> SwitchedReading(const TSettings& settings) {
    if (ReadsByStructure(settings)) return std::nullopt;
    // Classic changes only which chunk types are treated as leaves; the layout is passed on in
    // both cases. Both branches are converted to TLeafList so that the conditional expression has
    // one type.
    return WindowReading(settings.Layout,
                         settings.Classic ? TLeafList(VantrisClassicLeafTypes) : TLeafList(VantrisLeafTypes));
}

// The reading is a parameter because it can differ from source to source, while everything else
// comes from the settings shared by the whole run.
TConversionOptions ConversionOptionsFor(const TSettings& settings, const TReading& reading) {
    TConversionOptions options;
    options.Reading = reading;
    options.SplitByMaterials = settings.SplitByMaterials;
    options.SmoothingGroups = settings.SmoothingGroups;
    // The lambda owns a copy of the extension, so the options stay valid even if the settings they
    // were made from are gone.
    options.TextureExtension = [extension = settings.Extension] { return extension; };
    options.VertexColors = settings.VertexColors;
    options.SourceLengthEveryChunk = false;
    // Asked through OutputFormatOf, as OutputPathsFor does, so the format written and the
    // extension of the file can not disagree.
    options.Output = OutputFormatOf(settings);
    options.EmbedTextures = settings.EmbedTextures;
    // Follows the reading actually used and not a switch of its own, so a reading of the window
    // programs' kind leaves it off.
    options.LevelLook = reading.Structured;
    options.Scale = settings.Scale;
    options.Unlit = settings.Unlit;
    return options;
}

}  // namespace vantris::cli
