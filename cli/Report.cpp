#include "Report.h"

#include <cstdio>
#include <vector>

namespace vantris::cli {

namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }
std::string Number(std::int64_t value) { return std::to_string(value); }
std::string Number(std::int32_t value) { return std::to_string(value); }

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return Number(count) + " " + (count == 1 ? one : many);
}

std::string Where(const TSurveyedSector& sector) {
    return "sector " + Number(sector.Number) + " at byte " + Number(sector.Offset);
}

// What the sector's counts make the reader consume under each layout, against its Size.
std::string SizeNeeds(const TSurveyedSector& sector) {
    if (sector.Vertices < 0)
        return "its vertex count " + Number(sector.Vertices) + " is negative";
    if (sector.Triangles < 0)
        return "its triangle count " + Number(sector.Triangles) + " is negative";
    const auto v = static_cast<std::uint64_t>(sector.Vertices);
    const auto t = static_cast<std::uint64_t>(sector.Triangles);
    std::string text = "its Struct holds " + Plural(sector.Size, "byte", "bytes") + ", but " +
                       Plural(v, "vertex", "vertices") + " and " +
                       Plural(t, "triangle", "triangles") + " need ";
    for (std::size_t i = 0; i < AllVertexLayouts.size(); ++i) {
        const TVertexLayout layout = AllVertexLayouts[i];
        if (i > 0) text += i + 1 == AllVertexLayouts.size() ? " or " : ", ";
        text += Number(SectorStructBytes(layout, v, t)) + " (" + LayoutName(layout) + ")";
    }
    return text;
}

std::string SwitchName(TVertexLayout layout) { return std::string("--layout ") + LayoutName(layout); }

void Line(std::string& text, const char* label, const std::string& value) {
    char head[40];
    std::snprintf(head, sizeof head, "  %-17s", label);
    text += head;
    text += value;
    text += '\n';
}

std::string BinMeshKinds(const TLevelSurvey& survey) {
    std::vector<std::string> kinds;
    if (survey.ListBinMeshes) kinds.push_back(Number(survey.ListBinMeshes) + " triangle lists");
    if (survey.StripBinMeshes) kinds.push_back(Number(survey.StripBinMeshes) + " triangle strips");
    if (survey.OtherBinMeshes) kinds.push_back(Number(survey.OtherBinMeshes) + " of an unknown kind");
    if (kinds.size() == 1) {
        if (survey.ListBinMeshes) return "all triangle lists";
        if (survey.StripBinMeshes) return "all triangle strips";
    }
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) text += (i ? ", " : "") + kinds[i];
    return text;
}

}  // namespace

std::string LayoutList(TLayoutSet layouts) {
    std::vector<const char*> names;
    for (TVertexLayout layout : AllVertexLayouts)
        if (layouts & LayoutBit(layout)) names.push_back(LayoutName(layout));
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text.empty() ? "none" : text;
}

std::string NoLayoutMessage(const TLevelSurvey& survey) {
    if (survey.FittingLayouts != NoLayouts) return {};
    const std::string head = "no vertex layout fits every sector: ";
    if (survey.FirstUnfit)
        return head + Where(*survey.FirstUnfit) + " fits none, " + SizeNeeds(*survey.FirstUnfit);
    const TSurveyedSector& sector = *survey.FirstConflict;
    return head + Where(sector) + " fits only " + LayoutList(sector.Fits) +
           ", but the sectors before it fit only " + LayoutList(sector.FitBefore);
}

std::string LayoutMismatchWarning(const TLevelSurvey& survey, TVertexLayout given, TLayoutMode mode) {
    const auto& misfit = survey.FirstMisfit[static_cast<std::size_t>(given)];
    if (!misfit) return {};
    std::string text = Where(*misfit) + " does not fit " +
                       (mode == TLayoutMode::Default ? "the default " : "") + SwitchName(given) +
                       " (" + SizeNeeds(*misfit) + "); ";
    if (const auto fitting = ChooseLayout(survey))
        text += SwitchName(*fitting) + " fits every sector";
    else
        text += NoLayoutMessage(survey);
    return text + "; the output follows the switches given";
}

std::string DescribeVersionStamp(std::uint32_t stamp) {
    char text[80];
    if (stamp & 0xFFFF0000u) {
        // Packed library id: version digits in the high half, the build in the low half.
        const std::uint32_t version = (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
        std::snprintf(text, sizeof text, "0x%08X (RenderWare %u.%u.%u.%u, build 0x%04X)", stamp,
                      (version >> 16) & 0xFu, (version >> 12) & 0xFu, (version >> 8) & 0xFu,
                      version & 0xFFu, stamp & 0xFFFFu);
    } else {
        std::snprintf(text, sizeof text, "0x%08X (RenderWare %u.%u.%u)", stamp, (stamp >> 8) & 0xFu,
                      (stamp >> 4) & 0xFu, stamp & 0xFu);
    }
    return text;
}

TCheckReport CheckReport(const std::string& source, const TLevelSurvey& survey,
                         const TSettings& settings) {
    TCheckReport report;
    std::string& text = report.Text;
    text += source + "\n";
    Line(text, "bytes:", Number(survey.Length));
    Line(text, "version stamp:", survey.Version ? DescribeVersionStamp(*survey.Version) : "none (no chunk)");

    const auto chosen = ChooseLayout(survey);
    if (!chosen) {
        Line(text, "layout:", "none; " + NoLayoutMessage(survey));
        report.Passed = false;
    } else if (survey.FittingLayouts == LayoutBit(*chosen)) {
        Line(text, "layout:", std::string(LayoutName(*chosen)) + " (every sector Struct fits it)");
    } else {
        std::string why = survey.WorldFlags ? "the World's format flags " + Hex(static_cast<std::uint32_t>(*survey.WorldFlags)) + " choose it"
                                            : "no World format flags; the default";
        Line(text, "layout:", std::string(LayoutName(*chosen)) + " (" + LayoutList(survey.FittingLayouts) +
                                  " fit every sector Struct; " + why + ")");
    }

    Line(text, "sectors:", Number(survey.Sectors) + " (" + Number(survey.Sectors - survey.SectorsWithoutVertices) +
                               " with vertices, " + Number(survey.SectorsWithoutVertices) + " without)");
    Line(text, "vertices:", Number(survey.Vertices));
    Line(text, "triangles:", Number(survey.Triangles));
    Line(text, "materials:", Number(survey.Materials) + " (" + Number(static_cast<std::uint64_t>(survey.Textures.size())) +
                                 " with a texture name)");
    for (const TSurveyedTexture& texture : survey.Textures) {
        char label[32];
        std::snprintf(label, sizeof label, "  texture%d", texture.Material);
        Line(text, label, texture.Name);
    }
    std::string meshes = Plural(survey.BinMeshes, "Bin Mesh", "Bin Meshes") + " with " +
                         Plural(survey.Meshes, "mesh", "meshes");
    if (survey.BinMeshes) meshes += ", " + BinMeshKinds(survey);
    Line(text, "meshes:", meshes);

    // A walk out of step meets a new "type" every few bytes; the first few tell the story.
    constexpr std::size_t ListedTypes = 6;
    std::string unknown;
    std::uint64_t unlistedChunks = 0;
    for (std::size_t i = 0; i < survey.UnknownTypes.size(); ++i) {
        const TSurveyedChunkType& type = survey.UnknownTypes[i];
        if (i >= ListedTypes) {
            unlistedChunks += type.Count;
            continue;
        }
        if (!unknown.empty()) unknown += ", ";
        unknown += Hex(type.Type) + " (" + Plural(type.Count, "time", "times") + ", first at byte " +
                   Number(type.FirstOffset) + ")";
    }
    if (survey.UnknownTypes.size() > ListedTypes)
        unknown += ", and " + Plural(survey.UnknownTypes.size() - ListedTypes, "other type", "other types") +
                   " in " + Plural(unlistedChunks, "chunk", "chunks");
    Line(text, "unknown chunks:", unknown.empty() ? "none" : unknown);

    std::string switches;
    switch (settings.LayoutMode) {
        case TLayoutMode::Auto:
            switches = chosen ? "--layout auto picks " + std::string(LayoutName(*chosen))
                              : "--layout auto finds no layout; the file would not be converted";
            if (!chosen) report.Passed = false;
            break;
        case TLayoutMode::Default:
        case TLayoutMode::Explicit: {
            const bool fits = (survey.FittingLayouts & LayoutBit(settings.Layout)) != 0;
            const bool given = settings.LayoutMode == TLayoutMode::Explicit;
            switches = (given ? "" : "the default ") + SwitchName(settings.Layout) + (fits ? " fits" : " does not fit");
            if (!fits && chosen) switches += "; " + SwitchName(*chosen) + " does";
            if (!fits && given) report.Passed = false;
            break;
        }
    }
    Line(text, "switches:", switches);
    if (!survey.Damage.empty()) {
        Line(text, "damaged:", "the walk stops at byte " + Number(survey.DamageOffset) + ": " + survey.Damage +
                                   "; the counts above cover the part before it");
        report.Passed = false;
    }
    return report;
}

std::string ConvertedLine(const std::string& source, const std::string& objPath,
                          const std::string& mtlPath, const TRunSummary& summary, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    return source + ": wrote " + objPath + " and " + mtlPath + " (" +
           Plural(static_cast<std::uint64_t>(static_cast<std::uint32_t>(summary.Sectors)), "sector", "sectors") + ", " +
           Plural(static_cast<std::uint64_t>(static_cast<std::uint32_t>(summary.Vertices)), "vertex", "vertices") + ", " +
           Plural(summary.FaceLines, "face", "faces") + ", " +
           Plural(summary.MtlEntries, "material", "materials") + ", " + time + ")";
}

}  // namespace vantris::cli
