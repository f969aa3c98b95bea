#pragma once
// After a run of the window: whether the model holds the whole level, and if not, the warning
// that says what was written against what the level holds and which switches give all of it.
// Shared by the Qt and the Win32 window; it knows no toolkit. The run itself is left as it is:
// the level is surveyed afterwards (a few words per chunk), and only a model that may be short
// costs a walk that counts what the switches write.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "ConversionOptions.h"
#include "stream/ChunkTypes.h"
#include "stream/SectorLayout.h"

namespace vantris::ui {

struct TModelCounts {
    std::uint64_t Vertices = 0;
    std::uint64_t Triangles = 0;
};

// A model that holds less than its level.
struct TShortfall {
    TModelCounts Written;
    bool Failed = false;  // the run ended with an error while reading the level
    TModelCounts Level;
    // The layout switches that give the whole level, in this program; or else in Vantris, when
    // this is VantrisClassic and Vantris does; none when no setting does.
    std::optional<TVertexLayout> WholeWith;
    bool WholeOnlyInVantris = false;
    // Entries of the Material List, and those without a texture, whose faces the window
    // programs never write.
    std::uint64_t Materials = 0;
    std::uint64_t UntexturedMaterials = 0;
};

// What a walk of the window programs' reading writes, counted without writing, up to its end
// or to the error that ends it.
struct TCountedWalk {
    TModelCounts Written;
    bool Failed = false;
};
TCountedWalk CountWindowWalk(const std::string& sourcePath, const TReading& reading);

// After a run that completed with `summary`: the shortfall, or none when the model holds the
// whole level or the level cannot be surveyed.
std::optional<TShortfall> ShortfallAfterRun(const std::string& sourcePath, const TReading& reading,
                                            const TRunSummary& summary);
// After a run that ended with `error`: the shortfall when the error came from reading the level
// (not from a file the run opens or writes, which its own message names).
std::optional<TShortfall> ShortfallAfterError(const std::string& sourcePath, const TReading& reading,
                                              std::exception_ptr error);

// The text of the box that follows "OBJ file saved." or the error box; lines end in CR LF.
std::string ShortfallMessage(const TShortfall& shortfall);

// Both of the above: the warning text, empty when there is nothing to warn of. Nothing here
// raises: a level that cannot be looked at again gets no warning.
std::string WarningAfterRun(const std::string& sourcePath, const TReading& reading,
                            const TRunSummary& summary) noexcept;
std::string WarningAfterError(const std::string& sourcePath, const TReading& reading,
                              std::exception_ptr error) noexcept;

}  // namespace vantris::ui
