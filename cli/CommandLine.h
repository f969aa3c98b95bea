#pragma once
// The command line of vantris-cli, read into one settings struct; nothing here touches a file.
#include <optional>
#include <string>
#include <vector>

#include "ConversionOptions.h"
#include "reading/Reading.h"

namespace vantris::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

enum class TAction { Convert, Check, Help, Version };

// Where the layout switches came from: nothing given, given by the user, or --layout auto. Without
// an explicit layout a file is read by its own structure; with one, as the window programs read it.
enum class TLayoutMode { Default, Explicit, Auto };

// How messages are told: lines for a person on standard error, or --messages json, one JSON object
// a line on standard output for a program that runs vantris-cli.
enum class TMessageForm { Text, Json };

struct TSettings {
    TAction Action = TAction::Convert;
    std::vector<std::string> Sources;
    std::optional<std::string> Target;     // -o, one source only
    std::optional<std::string> Directory;  // -d
    std::string Extension = ".png";
    TLayoutMode LayoutMode = TLayoutMode::Default;
    TVertexLayout Layout = TVertexLayout::Plain;  // unless LayoutMode is Auto
    bool SplitByMaterials = false;
    bool SmoothingGroups = true;
    bool Classic = false;
    bool VertexColors = false;
    unsigned Jobs = 0;  // 0: one per core
    bool Quiet = false;
    TMessageForm Messages = TMessageForm::Text;
    // Write straight to the targets and keep what a failed or stopped run wrote, as the window
    // programs do, instead of replacing the targets whole or not at all.
    bool KeepPartial = false;
    // --format; unset, the extension of -o decides, else OBJ.
    std::optional<TOutputFormat> Format;
    bool EmbedTextures = false;
    // --scale: positions multiplied by it, the structured reading only; --unlit: glTF shadeless.
    float Scale = 1;
    bool ScaleGiven = false;
    bool Unlit = false;
    // --textures: dictionaries whose images the worlds' materials use, written beside each model.
    std::vector<std::string> TextureDictionaries;
    // --no-textures: no dictionary beside a level is looked for.
    bool NoTextures = false;
};

struct TParseResult {
    TSettings Settings;
    std::string Error;  // a usage error when not empty
};

TParseResult ParseCommandLine(int argc, const char* const* argv);

// The OBJ target for one source: -o as given, else SOURCE without a final ".bsp" (any case),
// placed in -d DIR when given. The engine then applies its ".obj" rule.
std::string TargetFor(const TSettings& settings, const std::string& source);

// What the batch writes: the format -o's extension names (.glb, .gltf, any case), else --format,
// else OBJ.
TOutputFormat OutputFormatOf(const TSettings& settings);

// The files one run writes for `target`: the OBJ and its MTL, the .glb alone, or the .gltf and
// its .bin; the second is empty when there is none.
struct TOutputPaths {
    std::string Primary;
    std::string Secondary;
};
TOutputPaths OutputPathsFor(const TSettings& settings, const std::string& target);
// A source ending in ".txd" or ".tdx" (any case): a texture dictionary, whose images are written
// as PNG. A source of another name is a dictionary too when its first chunk says so (Sources.h).
bool IsDictionarySource(const std::string& source);

// The long option nearest to a misspelt one ("--textur" gives "--textures"); empty when none is
// near.
std::string NearestOption(std::string_view misspelt);

// The path of `fileName` in the folder of `target` (the folder part of the path as given).
std::string BesideTarget(const std::string& target, const std::string& fileName);

// Whether files are read by their own structure (--layout auto, or no layout switch and no
// --classic) rather than by the window programs' flat walk.
bool ReadsByStructure(const TSettings& settings);

// The window programs' reading the switches name (layout, --classic), or none when each file is
// read by its own structure.
std::optional<TReading> SwitchedReading(const TSettings& settings);

// The engine's options for a run with this reading.
TConversionOptions ConversionOptionsFor(const TSettings& settings, const TReading& reading);

extern const char* const UsageText;
// "vantris-cli --help tells every option", after a usage error.
extern const char* const HelpPointer;
extern const char* const HelpText;

}  // namespace vantris::cli
