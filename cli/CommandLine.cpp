/*
 * Turns the argument vector into settings and works out from those settings what a run needs:
 * target names, output paths, the output format, the reading and the conversion options.
 * ParseCommandLine walks the arguments once from left to right, then has CheckCombinations judge
 * the finished settings, because a clash can depend on switches given in either order. The later
 * functions take the settings as const and keep no state of their own; TargetFor gives the target
 * that OutputPathsFor expects. Validation, path naming and conversion options all ask
 * OutputFormatOf for the format, so the three agree on it.
 */
#include "CommandLine.h"

#include <algorithm>
#include <string_view>

#include "GltfConversion.h"
#include "platform/Paths.h"
#include "stream/ChunkTypes.h"

namespace vantris::cli {

// Adjacent literals join into one string, so each piece carries its own newline. The text is not
// generated from the parser: a new switch needs a branch in ParseCommandLine, a place in
// takesValue there if it has a value, and its words both here and in HelpText.
const char* const UsageText =
    "usage: vantris-cli SOURCE... [-o TARGET | -d DIR] [-j N] [--layout L | --normals --extra-uv]\n"
    "                   [--split] [--no-smoothing] [--ext TEXT] [--classic] [--vertex-colors]\n"
    "                   [--keep-partial] [--format obj|glb|gltf] [--embed-textures]\n"
    "                   [--textures FILE.txd]... [-q]\n"
    "       vantris-cli DICTIONARY.txd... [-d DIR] [-j N] [-q]\n"
    "       vantris-cli --check SOURCE... [--layout L | --normals --extra-uv] [--classic]\n"
    "       vantris-cli --help | --version\n";

// Much of this text restates rules kept in code below, such as the removal of ".bsp" in
// WithoutBspSuffix, the choice of format in OutputFormatOf and the refusals in CheckCombinations.
// A change to one of those needs the matching paragraph changed by hand.
const char* const HelpText =
    "Converts THPS3 levels (RenderWare binary stream worlds, .bsp) into Wavefront OBJ models\n"
    "with their MTL material libraries. A source is only ever read.\n"
    "\n"
    "Sources and targets\n"
    "  SOURCE...       one or more level files. Each is converted next to itself: the target is\n"
    "                  SOURCE without a final \".bsp\" (any case), then \".obj\" is appended unless\n"
    "                  the target already ends in \".obj\". The MTL file is the OBJ file's name\n"
    "                  with \".mtl\" appended.\n"
    "                    vantris-cli levels/park.bsp      writes levels/park.obj, levels/park.obj.mtl\n"
    "  -o TARGET       the target of a single SOURCE.\n"
    "                    vantris-cli park.bsp -o out/park writes out/park.obj, out/park.obj.mtl\n"
    "  -d DIR          put every target in the existing directory DIR, named after its source.\n"
    "                    vantris-cli levels/*.bsp -d out  writes out/park.obj, out/park.obj.mtl, ...\n"
    "                  The model's mtllib line names its library by its bare file name\n"
    "                  (\"mtllib park.obj.mtl\"), which 3D tools look for beside the model.\n"
    "  -j N            convert N files at once (default: one per processor core).\n"
    "                    vantris-cli -j 2 levels/*.bsp\n"
    "                  One failed file does not stop the others; the exit status is 1 when any\n"
    "                  failed. Files are reported in the order given, and a last line sums up\n"
    "                  the batch. Two sources that would write one file (however the paths\n"
    "                  spell it) and targets that name a directory are refused before anything\n"
    "                  is converted.\n"
    "\n"
    "What a failed or interrupted run leaves\n"
    "                  Each run writes its OBJ and MTL files under hidden temporary names beside\n"
    "                  the targets and renames them into place only when it succeeded. A run\n"
    "                  that fails, or is stopped by Ctrl-C, SIGTERM or SIGHUP, removes them: an\n"
    "                  earlier OBJ and MTL file stay exactly as they were. A signal stops every\n"
    "                  run after its current chunk and starts no other; a second one ends the\n"
    "                  program at once.\n"
    "  --keep-partial  write straight to the targets and keep what a failed or stopped run\n"
    "                  wrote, as the window programs do (an earlier file is emptied first).\n"
    "                    vantris-cli --keep-partial --layout plain park.bsp\n"
    "\n"
    "Reading\n"
    "  Without a layout switch a file is read by its own structure: the World's chunk tree, its\n"
    "  format flags and version decide each sector's layout (normals, colours, texture sets) and\n"
    "  the order of each triangle's words; plugin chunks are skipped whole; every material gets\n"
    "  its faces and an MTL entry, one without a texture map when it has no texture. A damaged\n"
    "  file (not a World, cut short, a chunk past its parent's end, a sector that fits no\n"
    "  layout) is not converted, and the message says what and at which byte.\n"
    "  A layout switch, or --classic, reads as the window programs do instead (a flat walk of\n"
    "  the chunk headers, the layout as given) and writes exactly what they write; what the\n"
    "  structured reading would find is then a warning.\n"
    "  --layout L      plain, normals, extra-uv or both: the window programs' reading with that\n"
    "                  layout; auto: the structured reading, as without the switch.\n"
    "                    vantris-cli --layout normals park.bsp\n"
    "                  A warning names the layout that would fit when the given one does not.\n"
    "  --normals       same as --layout normals; with --extra-uv, same as --layout both.\n"
    "                    vantris-cli --normals park.bsp\n"
    "  --extra-uv      same as --layout extra-uv; with --normals, same as --layout both.\n"
    "                    vantris-cli --extra-uv park.bsp\n"
    "\n"
    "Output\n"
    "  --split         one group per material mesh (g Object_N_M) instead of one per sector.\n"
    "                    vantris-cli --split park.bsp\n"
    "  --no-smoothing  no smoothing-group lines.\n"
    "                    vantris-cli --no-smoothing park.bsp\n"
    "  --ext TEXT      texture file extension after each texture name in the MTL file (default\n"
    "                  .png), used exactly as given, even empty.\n"
    "                    vantris-cli --ext .tga park.bsp  writes map_Kd grass.tga\n"
    "  --textures FILE.txd\n"
    "                  a texture dictionary of the level (repeatable): the images its materials\n"
    "                  use are written as PNG beside the model, and the MTL file names them\n"
    "                  (map_Kd, and map_d for an image with alpha). Names match in any case; the\n"
    "                  first dictionary given that holds a name wins. Nothing changes without it.\n"
    "                    vantris-cli park.bsp --textures park.txd\n"
    "                  With glTF the document names the same PNG files, or with\n"
    "                  --embed-textures holds them in its buffer and nothing is written beside\n"
    "                  it; a material whose image has alpha blends (alphaMode BLEND), or is cut\n"
    "                  out (MASK) when every alpha is 0 or 255.\n"
    "                    vantris-cli park.bsp --textures park.txd -o park.glb --embed-textures\n"
    "  DICTIONARY.txd  a source ending in .txd: one PNG per texture, <name>.png, into -d DIR or\n"
    "                  beside the dictionary, all or none of them.\n"
    "                    vantris-cli park.txd -d textures\n"
    "  --classic       read as VantrisClassic does: the window programs' reading, entering plugin\n"
    "                  chunk 0x129 instead of skipping it (--layout plain unless given).\n"
    "                    vantris-cli --classic park.bsp\n"
    "  --vertex-colors write each vertex's prelit colour after its position, \"v x y z r g b\",\n"
    "                  each channel the colour byte divided by 255. Not standard OBJ, but widely\n"
    "                  read; everything else in the output is unchanged.\n"
    "                    vantris-cli --vertex-colors park.bsp\n"
    "                  writes lines such as v 1.00000 2.00000 3.00000 1.00000 0.50196 0.00000\n"
    "  --format F      obj (the default), glb or gltf: glTF 2.0 instead of OBJ, for -d and for\n"
    "                  targets named after their source; -o X.glb or -o X.gltf picks it by the\n"
    "                  extension. A .glb is one file; a .gltf has its buffer beside it in X.bin.\n"
    "                  glTF keeps positions exact, the world's normals, and the prelit colours\n"
    "                  as COLOR_0, which viewers multiply into each material's colour.\n"
    "                    vantris-cli --format glb levels/*.bsp -d out   writes out/park.glb, ...\n"
    "  --embed-textures\n"
    "                  glTF: put each texture image into the file instead of naming it: the\n"
    "                  images of the --textures dictionaries, and any other that exists (NAME\n"
    "                  plus --ext, PNG or JPEG, beside the target or the source). A .gltf holds\n"
    "                  them in its .bin.\n"
    "                    vantris-cli --embed-textures park.bsp -o park.glb\n"
    "\n"
    "Reports\n"
    "  --check         read each SOURCE and tell what it holds, writing nothing: version, World\n"
    "                  flags and the layout they give, the triangle order and how it was decided,\n"
    "                  sectors whose size overrules the flags, vertices, triangles and whether\n"
    "                  each is written exactly once, materials with and without a texture, Bin\n"
    "                  Meshes, plugin chunks skipped, and whether layout switches given fit. Exit\n"
    "                  status 1 when the reading chosen cannot convert the file completely.\n"
    "                    vantris-cli --check --layout normals park.bsp\n"
    "  -q, --quiet     no progress bar, no line per converted file and no batch summary;\n"
    "                  warnings and errors are still printed.\n"
    "                    vantris-cli -q levels/*.bsp -d out\n"
    "                  Without -q, when standard error is a terminal, a progress bar (percent\n"
    "                  and MB/s) is drawn there; after each file one line tells the source, the\n"
    "                  two outputs, sectors, vertices, faces written, materials (MTL entries)\n"
    "                  and seconds.\n"
    "  --help          this text.\n"
    "  --version       the program's version.\n"
    "  --              every later argument is a SOURCE, even one that begins with \"-\".\n"
    "\n"
    "Messages name the file: \"vantris-cli: SOURCE: MESSAGE\" for the source, \"vantris-cli: TARGET\n"
    "(target of SOURCE): MESSAGE\" for an output. \"I/O error N\" is followed by the system's\n"
    "description, damage in the source by the type and byte offset of its chunk.\n"
    "\n"
    "Exit status: 0 everything converted (or checked and fitting), 1 a file failed, was refused\n"
    "or did not pass --check, or a report could not be written to standard output, 2 bad usage\n"
    "or targets refused; a run stopped by a signal ends by that signal.\n";

namespace {

// Matches by exact, case-sensitive text against the names LayoutName gives, so the accepted
// spellings follow that function. The word "auto" is a mode, not a layout, and the caller handles
// it before coming here.
std::optional<TVertexLayout> ParseLayoutName(std::string_view name) {
    for (TVertexLayout layout : AllVertexLayouts)
        if (name == LayoutName(layout)) return layout;
    return std::nullopt;
}

// Accepts plain decimal digits for a value from 1 to 1024. A sign, a space or an empty text gives
// nullopt, while leading zeros are harmless: "008" is 8.
std::optional<unsigned> ParseJobCount(std::string_view text) {
    constexpr unsigned MaxJobs = 1024;
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit also prevents overflow: the value is at most 1024 before the
        // next multiplication, so it can reach 10249 at most. "1024" passes through 1, 10, 102 and
        // 1024; "1025" is refused at its last digit, and a much longer number stops just as early.
        if (value > MaxJobs) return std::nullopt;
    }
    // Zero is tested after the loop because a leading zero is allowed: "0" and "000" fail here,
    // but "04" does not.
    if (value == 0) return std::nullopt;
    return value;
}

using platform::BaseNameOf;
constexpr char Separator = platform::PreferredSeparator;

// Compares spellings and resolves nothing, so an absolute path to the current directory takes the
// ordinary route in TargetFor. The braces matter: they build the two-character text of a dot and
// the separator, whereas parentheses would read the dot as a repeat count. "./" is listed as well
// for platforms whose preferred separator is another character.
bool IsCurrentDirectory(std::string_view directory) {
    return directory == "." || directory == std::string{'.', Separator} || directory == "./";
}

// Removes one suffix at most: "levels/Park.BSP" becomes "levels/Park", and "a.bsp.bsp" becomes
// "a.bsp". A source with another ending is returned unchanged.
std::string WithoutBspSuffix(const std::string& source) {
    // ASCII case only, whatever the locale: the suffix is plain ASCII.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The length test must come first, since end() - 4 on a shorter string would point before its
    // beginning.
    if (source.size() >= 4 &&
        std::equal(source.end() - 4, source.end(), ".bsp", [&](char a, char b) { return lower(a) == b; }))
        return source.substr(0, source.size() - 4);
    return source;
}

// Gives the same spellings that --format accepts, so an error message can repeat what the user
// typed.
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

// Folds the case of text but not of end, so end must be given in lower case; an upper-case letter
// in it could not match.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        // Lines the two endings up: for "Park.GLB" and ".glb" the sizes are 8 and 4, so i from 0
        // to 3 reads positions 4 to 7. The size test above keeps this subtraction from wrapping
        // round.
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// The format a target's own extension names; ".obj" counts only as written, as the engine's rule has it.
std::optional<TOutputFormat> FormatOfTarget(std::string_view target) {
    if (EndsWithNoCase(target, ".glb")) return TOutputFormat::Glb;
    if (EndsWithNoCase(target, ".gltf")) return TOutputFormat::Gltf;
    // "park.OBJ" therefore names no format and leaves the decision to --format or the default,
    // while "park.GLB" does name one.
    if (target.ends_with(".obj")) return TOutputFormat::Obj;
    return std::nullopt;
}

// Refusals that need the whole command line.
std::string CheckCombinations(const TSettings& settings, bool sawNormals, bool sawExtraUV, bool sawLayout) {
    // The tests run in order and the first that applies supplies the message, so one clash is
    // reported at a time. The text goes straight into the Error field of the parse result, where
    // an empty string stands for no refusal.
    if (settings.Sources.empty()) return "no SOURCE given";
    // These two tests rely on the saw flags because the settings no longer tell: ParseCommandLine
    // has by now overwritten the --layout choice with the one from --normals and --extra-uv.
    if (sawLayout && sawNormals) return "--layout can not be used together with --normals";
    if (sawLayout && sawExtraUV) return "--layout can not be used together with --extra-uv";
    // --classic names the window programs' reading; auto is the structured one.
    if (settings.LayoutMode == TLayoutMode::Auto && settings.Classic)
        return "--layout auto can not be used together with --classic";
    if (settings.Target && settings.Directory) return "-o can not be used together with -d";
    if (settings.Action == TAction::Check) {
        if (settings.Target) return "--check writes nothing and can not be used together with -o";
        if (settings.Directory) return "--check writes nothing and can not be used together with -d";
    }
    if (settings.Target && settings.Sources.size() > 1)
        return "-o names the target of a single SOURCE; use -d DIR for several";
    // Help and version requests return from ParseCommandLine before this function is called, so in
    // practice this refuses --check.
    if (settings.KeepPartial && settings.Action != TAction::Convert)
        return "--keep-partial applies to conversions only";
    if (settings.Action == TAction::Check && (settings.Format || settings.EmbedTextures))
        return "--check writes nothing and can not be used together with --format or --embed-textures";
    // Holds a value just when -o has a recognised extension. "-o park.glb --format gltf" is a
    // contradiction and is refused, "-o park.glb --format glb" merely says it twice, and "-o park
    // --format glb" names nothing here and passes.
    const std::optional<TOutputFormat> named =
        settings.Target ? FormatOfTarget(*settings.Target) : std::nullopt;
    if (named && settings.Format && *named != *settings.Format)
        return "--format " + std::string(FormatName(*settings.Format)) +
               " can not be used together with -o " + *settings.Target;
    // Asks for the effective format instead of looking at --format, so that "-o park.glb --split"
    // is refused as well. A check run arrives with neither a target nor a format and so takes the
    // OBJ branch, which leaves --split, --no-smoothing and --vertex-colors accepted beside
    // --check.
    if (OutputFormatOf(settings) == TOutputFormat::Obj) {
        if (settings.EmbedTextures)
            return "--embed-textures applies to glTF output only (--format glb or gltf)";
    } else {
        if (settings.SplitByMaterials)
            return "--split shapes OBJ output only; glTF has a primitive per material";
        if (!settings.SmoothingGroups) return "--no-smoothing shapes OBJ output only; glTF carries normals";
        if (settings.VertexColors)
            return "--vertex-colors shapes OBJ output only; glTF always has the colours";
    }
    // One dictionary among the sources is enough to bring in the refusals below, even when the
    // others are levels, since the settings apply to the whole command line.
    const bool dictionaries =
        std::any_of(settings.Sources.begin(), settings.Sources.end(), IsDictionarySource);
    if (!settings.TextureDictionaries.empty() && settings.Action == TAction::Check)
        return "--check writes nothing and can not be used together with --textures";
    if (dictionaries && settings.Action == TAction::Check)
        return "--check reads levels, not texture dictionaries";
    if (dictionaries && !settings.TextureDictionaries.empty())
        return "--textures can not be used together with a texture dictionary SOURCE";
    if (dictionaries && settings.Target) return "-o can not be used with a texture dictionary; use -d DIR";
    if (dictionaries && settings.KeepPartial)
        return "--keep-partial can not be used with a texture dictionary";
    return {};
}

}  // namespace

// Stops at the first bad argument and returns its message. Settings then holds just what was read
// up to that point, so Error has to be looked at before the settings are used.
TParseResult ParseCommandLine(int argc, const char* const* argv) {
    TParseResult result;
    TSettings& settings = result.Settings;
    bool optionsEnded = false;
    bool sawNormals = false;
    bool sawExtraUV = false;
    bool sawLayout = false;

    for (int i = 1; i < argc; ++i) {
        // A view into argv, so shortening it further down changes neither the argument nor the
        // copies already stored in the settings.
        std::string_view arg = argv[i];
        // A lone "-" and an empty argument are too short to be options and count as sources. After
        // "--" even "-q" is a file name.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            settings.Sources.emplace_back(arg);
            continue;
        }
        // "--name=value" for the long options that take a value, "-jN" for -j.
        std::optional<std::string_view> attached;
        // The split is at the first equals sign, so "--ext=a=b" gives the value "a=b". "--ext="
        // attaches an empty value, which differs from having none, and that is why attached is an
        // optional and not a plain view.
        if (arg.starts_with("--")) {
            if (const auto equals = arg.find('='); equals != std::string_view::npos) {
                attached = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        } else if (arg.starts_with("-j") && arg.size() > 2) {
            attached = arg.substr(2);
            arg = "-j";
        }
        bool missing = false;
        // Call this at most once for each option: without an attached value it advances the loop's
        // own index, so a second call would swallow another argument. The next argument is taken
        // whatever it looks like, so "-o -q" makes "-q" the target. The missing flag tells the end
        // of the command line from a value that is present but empty.
        auto value = [&]() -> std::string_view {
            if (attached) return *attached;
            if (i + 1 >= argc) {
                missing = true;
                return {};
            }
            return argv[++i];
        };
        // Returns a copy of the captured result, so whatever was parsed before the error travels
        // along with the message.
        auto fail = [&](std::string message) {
            result.Error = std::move(message);
            return result;
        };
        // An option that takes a value has to be listed here as well as having a branch below, or
        // its "--name=value" form is refused.
        const bool takesValue = arg == "-o" || arg == "-d" || arg == "-j" || arg == "--ext" ||
                                arg == "--layout" || arg == "--format" || arg == "--textures";
        // Catches "--split=yes", and also "--=x", which the split above has turned into "--" with
        // a value.
        if (attached && !takesValue) return fail(std::string(arg) + " takes no value");

        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returning at once skips the combination checks, so "--help" works without a source
            // and whatever follows it is ignored. A mistake before it still wins: "--bogus --help"
            // reports the unknown option.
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
            // An empty directory is refused here, unlike an empty --ext, where the empty text has
            // a meaning of its own.
            if (missing || directory.empty()) return fail("-d needs a directory");
            if (settings.Directory) return fail("-d given twice");
            settings.Directory = std::string(directory);
        } else if (arg == "-j") {
            const std::string_view count = value();
            const auto jobs = ParseJobCount(count);
            // When the value is missing the count is empty, which ParseJobCount rejects too, so
            // both cases share one message. A repeated -j is allowed and the last one counts.
            if (missing || !jobs) return fail("-j needs a number of files from 1 to 1024");
            settings.Jobs = *jobs;
        } else if (arg == "--ext") {
            const std::string_view extension = value();
            if (missing) return fail("--ext needs a text (use --ext \"\" for none)");
            settings.Extension = std::string(extension);
        } else if (arg == "--textures") {
            const std::string_view dictionary = value();
            if (missing || dictionary.empty()) return fail("--textures needs a texture dictionary");
            // Appending keeps the order of the command line, which matters because the first
            // dictionary that holds a name is the one used.
            settings.TextureDictionaries.emplace_back(dictionary);
        } else if (arg == "--layout") {
            const std::string_view name = value();
            if (missing) return fail("--layout needs auto, plain, normals, extra-uv or both");
            if (sawLayout) return fail("--layout given twice");
            // Set for "auto" too, so that "--layout auto --normals" is refused and not silently
            // turned into an explicit layout.
            sawLayout = true;
            if (name == "auto") {
                settings.LayoutMode = TLayoutMode::Auto;
            } else if (const auto layout = ParseLayoutName(name)) {
                // Mode and layout are set together: the mode says that a layout was chosen, and
                // "auto" leaves Layout untouched because ReadsByStructure then keeps it from being
                // used.
                settings.LayoutMode = TLayoutMode::Explicit;
                settings.Layout = *layout;
            } else {
                return fail("--layout takes auto, plain, normals, extra-uv or both, not '" +
                            std::string(name) + "'");
            }
        } else if (arg == "--normals") {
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
        } else if (arg == "--embed-textures") {
            settings.EmbedTextures = true;
        } else if (arg == "-q" || arg == "--quiet") {
            settings.Quiet = true;
        } else {
            return fail("unknown option " + std::string(arg));
        }
    }
    // Done after the loop so that the two switches combine in either order: --normals alone gives
    // LayoutOf(true, false), and both give LayoutOf(true, true). Setting the layout in each branch
    // would let the second switch replace the first.
    if (sawNormals || sawExtraUV) {
        settings.LayoutMode = TLayoutMode::Explicit;
        settings.Layout = LayoutOf(sawNormals, sawExtraUV);
    }
    // Must follow the step above, because the test of the automatic mode against --classic reads
    // the final mode.
    result.Error = CheckCombinations(settings, sawNormals, sawExtraUV, sawLayout);
    return result;
}

// Gives the name before any output extension is settled; OutputPathsFor does that. A target from
// -o is returned exactly as typed. Otherwise "levels/park.bsp" gives "levels/park", or "out/park"
// with "-d out" where the separator is a slash.
std::string TargetFor(const TSettings& settings, const std::string& source) {
    if (settings.Target) return *settings.Target;
    const std::string base = WithoutBspSuffix(source);
    if (!settings.Directory) return base;
    // "-d ." names the target without a folder, as the user would write it.
    if (IsCurrentDirectory(*settings.Directory)) return std::string(BaseNameOf(base));
    std::string target = *settings.Directory;
    // Adds a separator unless the directory already ends in one, so "out" and "out/" lead to the
    // same target. The test for empty comes first because back() on an empty string is undefined.
    if (target.empty() || platform::NameEnds.find(target.back()) == std::string_view::npos)
        target += Separator;
    target += BaseNameOf(base);
    return target;
}

// A recognised extension on -o decides before --format, which decides before the OBJ default. "-o
// park.glb" gives Glb, "-o park --format gltf" gives Gltf, and neither gives Obj. The parser has
// refused an extension and a --format that disagree, so for parsed settings this order never
// overrides the user.
TOutputFormat OutputFormatOf(const TSettings& settings) {
    if (settings.Target) {
        if (const auto named = FormatOfTarget(*settings.Target)) return *named;
    }
    return settings.Format.value_or(TOutputFormat::Obj);
}

// Gives the main file first and its companion second. The second path is empty for Glb, which is a
// single file, so a caller has to allow for that.
TOutputPaths OutputPathsFor(const TSettings& settings, const std::string& target) {
    switch (OutputFormatOf(settings)) {
        case TOutputFormat::Glb:
            return {GltfPathFor(target, TOutputFormat::Glb), {}};
        case TOutputFormat::Gltf: {
            std::string gltf = GltfPathFor(target, TOutputFormat::Gltf);
            // The companion is named from the finished main path, and before that path is moved
            // into the result; afterwards the string would no longer hold a usable name. With the
            // target "out/park" the pair is "out/park.gltf" and "out/park.bin".
            std::string bin = BinPathFor(gltf);
            return {std::move(gltf), std::move(bin)};
        }
        default: {
            // The library name is built on the whole model name, extension included: "out/park"
            // gives "out/park.obj" and then "out/park.obj.mtl".
            std::string obj = ObjPathFor(target);
            std::string mtl = MtlPathFor(obj);
            return {std::move(obj), std::move(mtl)};
        }
    }
}

// Decides by the name alone, in any ASCII case, and does not look into the file: "Park.TXD"
// counts, and a dictionary with another ending is treated as a level.
bool IsDictionarySource(const std::string& source) {
    if (source.size() < 4) return false;
    std::string suffix = source.substr(source.size() - 4);
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return suffix == ".txd";
}

// Keeps everything up to and including the last separator: "out/park.glb" with "grass.png" gives
// "out/grass.png". A target without a folder gives the bare file name.
std::string BesideTarget(const std::string& target, const std::string& fileName) {
    const auto slash = target.find_last_of(platform::NameEnds);
    return slash == std::string::npos ? fileName : target.substr(0, slash + 1) + fileName;
}

// The default mode depends on --classic, while an explicit layout always means the window
// programs' reading. Auto wins here even with Classic set, a pair that CheckCombinations refuses.
bool ReadsByStructure(const TSettings& settings) {
    return settings.LayoutMode == TLayoutMode::Auto ||
           (settings.LayoutMode == TLayoutMode::Default && !settings.Classic);
}

// Empty means that the file's own structure decides, so there is no reading to fix in advance.
// Otherwise the layout comes from the switches and --classic selects the list of leaf types.
std::optional<TReading> SwitchedReading(const TSettings& settings) {
    if (ReadsByStructure(settings)) return std::nullopt;
    // With --classic alone no switch has set Layout, so its initial value is used. Both arms are
    // turned into TLeafList to give the conditional a single type.
    return WindowReading(settings.Layout,
                         settings.Classic ? TLeafList(VantrisClassicLeafTypes) : TLeafList(VantrisLeafTypes));
}

// The reading is a parameter because the settings can't always supply one: SwitchedReading gives
// none for a structured run.
TConversionOptions ConversionOptionsFor(const TSettings& settings, const TReading& reading) {
    TConversionOptions options;
    options.Reading = reading;
    options.SplitByMaterials = settings.SplitByMaterials;
    options.SmoothingGroups = settings.SmoothingGroups;
    // The callable owns a copy of the extension, so it stays valid after the settings are gone;
    // capturing a reference would tie it to their lifetime.
    options.TextureExtension = [extension = settings.Extension] { return extension; };
    options.VertexColors = settings.VertexColors;
    // No switch reaches this option, so it is off for each conversion set up here.
    options.SourceLengthEveryChunk = false;
    // The same function that OutputPathsFor asks, so the format written matches the file names
    // chosen for it.
    options.Output = OutputFormatOf(settings);
    options.EmbedTextures = settings.EmbedTextures;
    return options;
}

}  // namespace vantris::cli
