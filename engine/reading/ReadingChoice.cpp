/*
 * Decides how a level is read and, from a survey of the file, whether the structured walk has to
 * refuse it. ChooseReading surveys first, then lets the caller's switches win; without them it
 * derives both the structured reading and the refusal text from the survey. An empty refusal means
 * that no obstacle was found. ChooseLayout separately picks one vertex layout from those that fit.
 */
#include "reading/ReadingChoice.h"

#include <memory>
#include <vector>

#include "RunError.h"
#include "reading/WorldFormat.h"

namespace vantris {

std::string StructuredFailure(const TLevelContents& contents, const TLayoutFits& layouts) {
    // The first finding in the file is the one to tell: the walk goes on past a sector it cannot
    // read, and may meet damage later.
    const auto& sector = layouts.FirstUnreadable;
    // With damage at byte 900, an unreadable sector at 400 is told instead, but one at 1200 is
    // not. On a tie the damage is told.
    if (!contents.Damage.empty() && !(sector && sector->Offset < contents.DamageOffset))
        return contents.Damage;
    if (sector) {
        std::string text = "damaged: sector " + std::to_string(sector->Number) + " at byte " +
                           std::to_string(sector->Offset) + " fits no vertex layout: ";
        if (sector->Vertices < 0 || sector->Triangles < 0)
            return text + "its counts are negative (" + std::to_string(sector->Vertices) + " vertices, " +
                   std::to_string(sector->Triangles) + " triangles)";
        // Converted only after the negative case has returned: -1 would turn into a huge unsigned
        // count.
        const auto v = static_cast<std::uint64_t>(sector->Vertices);
        const auto t = static_cast<std::uint64_t>(sector->Triangles);
        text += "its Struct holds " + std::to_string(sector->Size) + " bytes, but " + std::to_string(v) +
                " vertices and " + std::to_string(t) + " triangles need ";
        if (layouts.FlaggedLayout)
            text += std::to_string(layouts.FlaggedLayout->StructBytes(v, t)) +
                    " (the World's flags: " + DescribeSectorLayout(*layouts.FlaggedLayout) + "), ";
        for (std::size_t i = 0; i < AllVertexLayouts.size(); ++i) {
            const TVertexLayout layout = AllVertexLayouts[i];
            if (i > 0) text += i + 1 == AllVertexLayouts.size() ? " or " : ", ";
            text += std::to_string(SectorStructBytes(layout, v, t)) + " (" + LayoutName(layout) + ")";
        }
        return text;
    }
    return {};
}

TReading StructuredReadingOf(const TLevelContents& contents, const TLayoutFits& layouts) {
    TReading reading = StructuredReading(layouts.MaterialLast);
    // Copies of the reading share this one list, which does not depend on `contents` living on.
    // Even an empty list gives a pointer that is not null: it says that no material is used.
    reading.MaterialsInMeshes =
        std::make_shared<const std::vector<std::uint64_t>>(contents.MaterialsInMeshes);
    return reading;
}

TReadingChoice ChooseReading(const std::string& sourcePath, const std::optional<TReading>& switched) {
    TReadingChoice choice;
    try {
        choice.Survey = SurveyLevel(sourcePath);
    } catch (const TRunError&) {
        // Left to the run, which fails with its own message.
    }
    // The switches leave before a refusal is worked out, but the survey is still handed back.
    if (switched) {
        choice.Reading = *switched;
        return choice;
    }
    choice.Reading = choice.Survey ? StructuredReadingOf(*choice.Survey) : StructuredReading();
    if (choice.Survey) choice.Refusal = StructuredFailure(*choice.Survey);
    return choice;
}

std::optional<TVertexLayout> ChooseLayout(const TLayoutFits& layouts) {
    const TLayoutSet fitting = layouts.FittingLayouts;
    if (fitting == NoLayouts) return std::nullopt;
    // The flags decide only among layouts that fit; if theirs does not, the first fitting one in
    // the order of AllVertexLayouts is taken.
    if (layouts.FlagsNamed && (fitting & LayoutBit(*layouts.FlagsNamed))) return layouts.FlagsNamed;
    for (TVertexLayout layout : AllVertexLayouts)
        if (fitting & LayoutBit(layout)) return layout;
    return std::nullopt;
}

}  // namespace vantris
