/*
 * Judges after a run of the window whether the model holds the whole level, and words the warning
 * when it does not. WarningAfterRun and WarningAfterError are the outer layer: they ask the
 * matching Shortfall function, turn its answer into text and let no exception out. Those functions
 * survey the level and, unless the run's own figures or the kind of error settle the matter, count
 * what the run's reading writes and pass that to Judge. Judge then looks for switches that would
 * give the whole level, and each layout it tries costs another walk of the source.
 */
#include "RunCoverage.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Conversion.h"
#include "FormDescription.h"
#include "handlers/ConversionState.h"
#include "output/CountingOutput.h"
#include "reading/ReadingChoice.h"
#include "stream/SourceReader.h"

namespace vantris::ui {

namespace {

// The model holds the level: every sector read under a layout it fits, and as many vertices and
// triangles written as the level holds (what `vantris-cli --check` asks of a switched reading).
bool HoldsTheLevel(const TModelCounts& written, const TLevelSurvey& survey, TVertexLayout layout) {
    // The layout has to fit as well: a reading under wrong sector sizes could reach the counts by
    // chance. Counts above the survey's still pass, so 120 triangles written for a level of 100
    // are enough.
    return (survey.Layouts.FittingLayouts & LayoutBit(layout)) != 0 &&
           written.Vertices >= survey.Contents.Vertices && written.Triangles >= survey.Contents.Triangles;
}

// Compares the entries in order, so the same leaf types in another order count as a different
// list.
bool IsVantrisList(TLeafList leafTypes) { return std::ranges::equal(leafTypes, VantrisLeafTypes); }

// The layouts whose sizes fit every sector, the one the World's flags name first.
std::vector<TVertexLayout> FittingLayouts(const TLevelSurvey& survey) {
    std::vector<TVertexLayout> layouts;
    // The chosen layout goes first because LayoutGivingTheLevel stops at the first success. The
    // search below keeps it from being listed, and walked, twice.
    if (const auto chosen = ChooseLayout(survey.Layouts)) layouts.push_back(*chosen);
    for (TVertexLayout layout : AllVertexLayouts)
        if ((survey.Layouts.FittingLayouts & LayoutBit(layout)) &&
            std::ranges::find(layouts, layout) == layouts.end())
            layouts.push_back(layout);
    return layouts;
}

// The first fitting layout other than `skipped` that gives the whole level with `leafTypes`.
std::optional<TVertexLayout> LayoutGivingTheLevel(const std::string& sourcePath, const TLevelSurvey& survey,
                                                  TLeafList leafTypes, std::optional<TVertexLayout> skipped) {
    // With no layout to skip, the comparison below is false for every layout and all of them are
    // tried. A walk that fails part way can still succeed here, since only its counts are judged.
    for (TVertexLayout layout : FittingLayouts(survey)) {
        if (layout == skipped) continue;
        if (HoldsTheLevel(CountWindowWalk(sourcePath, WindowReading(layout, leafTypes)).Written, survey,
                          layout))
            return layout;
    }
    return std::nullopt;
}

std::optional<TShortfall> Judge(const std::string& sourcePath, const TReading& reading,
                                const TLevelSurvey& survey, const TCountedWalk& walked) {
    // ShortfallAfterRun comes here on any mismatch of its figures, so the counted walk may still
    // find the model whole.
    if (HoldsTheLevel(walked.Written, survey, reading.Layout())) return std::nullopt;
    TShortfall shortfall;
    shortfall.Written = walked.Written;
    shortfall.Failed = walked.Failed;
    shortfall.Level = {survey.Contents.Vertices, survey.Contents.Triangles};
    shortfall.Materials = survey.Contents.MaterialCounts.Textured + survey.Contents.MaterialCounts.Untextured;
    shortfall.UntexturedMaterials = survey.Contents.MaterialCounts.Untextured;
    // The run's own switches were counted already.
    shortfall.WholeWith = LayoutGivingTheLevel(sourcePath, survey, reading.LeafTypes, reading.Layout());
    // The second search runs only when this program's own list gives nothing and differs from
    // Vantris's. It skips no layout, because the run's layout has not been tried with that other
    // list.
    if (!shortfall.WholeWith && !IsVantrisList(reading.LeafTypes)) {
        shortfall.WholeWith = LayoutGivingTheLevel(sourcePath, survey, VantrisLeafTypes, std::nullopt);
        shortfall.WholeOnlyInVantris = shortfall.WholeWith.has_value();
    }
    return shortfall;
}

// The singular is for exactly one: "1 vertex", but "0 vertices" and "2 vertices".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Counts(const TModelCounts& counts) {
    return Counted(counts.Vertices, "vertex", "vertices") + " and " +
           Counted(counts.Triangles, "triangle", "triangles");
}

// "BSP have normals data" checked and "BSP have extraUV data" unchecked.
std::string SwitchStates(TVertexLayout layout) {
    // The captions come from the form table, so the warning quotes the check boxes just as the
    // window shows them.
    const auto state = [](std::size_t box, bool checked) {
        return std::string("\"") + FormControls[box].Caption + "\" " + (checked ? "checked" : "unchecked");
    };
    return state(NormalsBoxIndex, LayoutHasNormals(layout)) + " and " +
           state(ExtraUVBoxIndex, LayoutHasExtraUV(layout));
}

}  // namespace

// Walks the source with the given reading into an output that counts. Only a TRunError thrown
// during the walk becomes Failed; any other exception goes on to the caller.
TCountedWalk CountWindowWalk(const std::string& sourcePath, const TReading& reading) {
    TConversionOptions options;
    options.Reading = reading;
    options.HandTrianglesTwiceAtMost = true;
    options.SourceLengthEveryChunk = false;
    auto state = std::make_unique<TConversionState>();
    auto reader = std::make_unique<TSourceReader>();
    TCountingOutput output;
    TCountedWalk walked;
    // Opening stays outside the try, so a source that cannot be opened is an exception and not a
    // failed walk with zero counts.
    reader->OpenSource(sourcePath);
    reader->AskLengthEveryTime(false);
    try {
        WalkToOutput(*reader, output, *state, options, {});
    } catch (const TRunError&) {
        // What came before the error is what the run wrote.
        walked.Failed = true;
    }
    reader->CloseSource();
    // The counts are read after EndWalk on both paths, so a walk cut short by an error reports
    // what it had counted so far.
    output.EndWalk();
    walked.Written = {output.Vertices(), output.Triangles()};
    return walked;
}

std::optional<TShortfall> ShortfallAfterRun(const std::string& sourcePath, const TReading& reading,
                                            const TRunSummary& summary) {
    const TLevelSurvey survey = SurveyLevel(sourcePath);
    // The run's own figures settle the usual case, a whole model, without a second walk: face lines
    // count a triangle once per mesh, so only an exact match is taken for whole.
    const bool fits = (survey.Layouts.FittingLayouts & LayoutBit(reading.Layout())) != 0;
    // If 20 of a level's 100 triangles are written for two meshes, FaceLines is 120 and differs
    // from the survey. The walk below then decides, so such a model is not reported as short on
    // that figure alone.
    if (fits && summary.Vertices == survey.Contents.Vertices &&
        summary.FaceLines == survey.Contents.Triangles)
        return std::nullopt;
    return Judge(sourcePath, reading, survey, CountWindowWalk(sourcePath, reading));
}

std::optional<TShortfall> ShortfallAfterError(const std::string& sourcePath, const TReading& reading,
                                              std::exception_ptr error) {
    // Rethrowing is how the type behind the pointer is found, so the pointer must not be null. A
    // TRunError that carries a path is about a named file, and other types say nothing about the
    // level; both end without a survey.
    try {
        std::rethrow_exception(error);
    } catch (const TRunError& runError) {
        if (!runError.Path().empty()) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    const TLevelSurvey survey = SurveyLevel(sourcePath);
    return Judge(sourcePath, reading, survey, CountWindowWalk(sourcePath, reading));
}

// Builds what was written, what the level holds, and then one of three endings: no setting helps,
// only Vantris helps, or these switches help. WholeWith must be tested first, because the other
// two endings read its value.
std::string ShortfallMessage(const TShortfall& shortfall) {
    std::string text = "The model does not hold the whole level.\r\n";
    text += std::string(shortfall.Failed ? "Written before the error: " : "Written: ") +
            Counts(shortfall.Written) + ".\r\n";
    text += "The level holds " + Counts(shortfall.Level) + ".\r\n\r\n";
    if (!shortfall.WholeWith) {
        text += "No setting of the switches gives the whole level.";
        // The noun follows the total and the verb the untextured count: 1 of 12 reads "1 of the
        // level's 12 materials has none", 3 of 12 "have none".
        if (shortfall.UntexturedMaterials > 0)
            text += " No faces are written for a material without a texture, and " +
                    std::to_string(shortfall.UntexturedMaterials) + " of the level's " +
                    Counted(shortfall.Materials, "material", "materials") +
                    (shortfall.UntexturedMaterials == 1 ? " has none." : " have none.");
        text +=
            " vantris-cli reads a level by its own structure instead: \"vantris-cli --check\" on this "
            "level tells what it makes of it.";
    } else if (shortfall.WholeOnlyInVantris) {
        text += "No setting of the switches gives the whole level here; Vantris gives it with " +
                SwitchStates(*shortfall.WholeWith) + ".";
    } else {
        text += "The whole level comes with " + SwitchStates(*shortfall.WholeWith) + ".";
    }
    return text;
}

std::string WarningAfterRun(const std::string& sourcePath, const TReading& reading,
                            const TRunSummary& summary) noexcept {
    // The function is noexcept, so an exception leaving it would end the program. The try also
    // covers building the text, which can run out of memory.
    try {
        const auto shortfall = ShortfallAfterRun(sourcePath, reading, summary);
        return shortfall ? ShortfallMessage(*shortfall) : std::string();
    } catch (...) {
        return {};
    }
}

std::string WarningAfterError(const std::string& sourcePath, const TReading& reading,
                              std::exception_ptr error) noexcept {
    // An empty answer drops only the extra box; the window shows the error itself through
    // HandleException.
    try {
        const auto shortfall = ShortfallAfterError(sourcePath, reading, error);
        return shortfall ? ShortfallMessage(*shortfall) : std::string();
    } catch (...) {
        return {};
    }
}

}  // namespace vantris::ui
