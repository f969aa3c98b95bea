#pragma once
// How a fuzz input is read: two leading bytes choose the run's switches, the leaf list, the
// target's spelling, the texture extension and the reading (the high bits of the second byte:
// structured, and with it the triangle order); every byte after them is the source file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ConversionOptions.h"

namespace vantris::fuzz {

inline constexpr std::size_t SwitchBytes = 2;

enum TSwitchBit : std::uint8_t {
    SwitchNormals = 0x01,
    SwitchExtraUV = 0x02,
    SwitchSplit = 0x04,
    SwitchNoSmoothing = 0x08,
    SwitchClassic = 0x10,
    SwitchVertexColors = 0x20,
    SwitchTargetWithObj = 0x40,     // the target already ends in ".obj"
    SwitchExtensionChanges = 0x80,  // the extension alternates from entry to entry, as if typed
};

inline constexpr std::uint8_t ReadingStructured = 0x80;
inline constexpr std::uint8_t ReadingMaterialLast = 0x40;

inline constexpr const char* Extensions[] = {".png", ".bmp", ".tga", "", "png", "a:b\\c d", ".PNG.."};

struct TFuzzRun {
    TConversionOptions Options;
    bool TargetWithObj = false;
    std::span<const std::uint8_t> Source;
};

// A short input leaves the missing switch bytes 0 and the source empty.
inline TFuzzRun DecodeInput(std::span<const std::uint8_t> input) {
    const std::uint8_t switches = input.size() > 0 ? input[0] : 0;
    const std::uint8_t reading = input.size() > 1 ? input[1] : 0;
    const std::uint8_t extension = reading & 0x3F;
    TFuzzRun run;
    run.Options.Reading = WindowReading(
        LayoutOf((switches & SwitchNormals) != 0, (switches & SwitchExtraUV) != 0),
        (switches & SwitchClassic) != 0 ? TLeafList(VantrisClassicLeafTypes) : TLeafList(VantrisLeafTypes));
    run.Options.SplitByMaterials = (switches & SwitchSplit) != 0;
    run.Options.SmoothingGroups = (switches & SwitchNoSmoothing) == 0;
    run.Options.VertexColors = (switches & SwitchVertexColors) != 0;
    run.TargetWithObj = (switches & SwitchTargetWithObj) != 0;
    if ((reading & ReadingStructured) != 0)
        run.Options.Reading = StructuredReading((reading & ReadingMaterialLast) != 0);
    // The command line's own look goes with its own reading, as the command line runs it.
    run.Options.LevelLook = run.Options.Reading.Structured;
    constexpr std::size_t ExtensionCount = std::size(Extensions);
    const std::size_t first = extension % ExtensionCount;
    if ((switches & SwitchExtensionChanges) != 0) {
        const std::size_t second = (first + 1 + extension / ExtensionCount) % ExtensionCount;
        run.Options.TextureExtension = [first, second, turn = std::size_t{0}]() mutable {
            return std::string(Extensions[turn++ % 2 == 0 ? first : second]);
        };
    } else {
        run.Options.TextureExtension = [first] { return std::string(Extensions[first]); };
    }
    run.Source = input.size() > SwitchBytes ? input.subspan(SwitchBytes) : std::span<const std::uint8_t>();
    return run;
}

}  // namespace vantris::fuzz
