/*
 * Turns a level's survey and the command's settings into the --check report with its pass verdict,
 * the layout warnings and the lines printed after a conversion. CheckReport ties most of it
 * together: it adds one labelled line per topic, takes the values from the small text helpers, and
 * settles Passed in the same branches that word the switches line. The survey is filled in before
 * any of this runs, and only KeepListedMaterialsOnly changes it. Several helpers dereference
 * optional survey members unchecked, so a caller must test the member that guards them first.
 */
#include "Report.h"

#include <cstdio>
#include <vector>

#include "Messages.h"
#include "reading/WorldFormat.h"
#include "stream/VersionStamp.h"

namespace vantris::cli {

namespace {

// One overload per fixed-width type. An argument that matches none of them exactly can make the
// call ambiguous, for instance a std::size_t where that is a different type from std::uint64_t,
// which is why callers cast first.
std::string Number(std::uint64_t value) { return std::to_string(value); }
std::string Number(std::int64_t value) { return std::to_string(value); }
std::string Number(std::int32_t value) { return std::to_string(value); }
std::string Number(std::uint32_t value) { return std::to_string(value); }

// Takes the value unsigned and does not pad it: 16 gives "0x10". The longest result, eight digits
// after "0x", needs 11 bytes with its terminator.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 vertices".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return Number(count) + " " + (count == 1 ? one : many);
}

std::string Where(const TSurveyedSector& sector) {
    return "sector " + Number(sector.Number) + " at byte " + Number(sector.Offset);
}

// What the sector's counts make the reader consume under each layout, against its Size.
std::string SizeNeeds(const TSurveyedSector& sector) {
    // The signs are tested before the casts below: a count of -1 cast to 64 unsigned bits would
    // become 18446744073709551615 and make the byte needs meaningless.
    if (sector.Vertices < 0) return "its vertex count " + Number(sector.Vertices) + " is negative";
    if (sector.Triangles < 0) return "its triangle count " + Number(sector.Triangles) + " is negative";
    const auto v = static_cast<std::uint64_t>(sector.Vertices);
    const auto t = static_cast<std::uint64_t>(sector.Triangles);
    std::string text = "its Struct holds " + Plural(sector.Size, "byte", "bytes") + ", but " +
                       Plural(v, "vertex", "vertices") + " and " + Plural(t, "triangle", "triangles") +
                       " need ";
    for (std::size_t i = 0; i < AllVertexLayouts.size(); ++i) {
        const TVertexLayout layout = AllVertexLayouts[i];
        // The last entry is joined by " or ", the ones between by commas: with three layouts, i =
        // 1 adds ", " and i = 2 adds " or ".
        if (i > 0) text += i + 1 == AllVertexLayouts.size() ? " or " : ", ";
        text += Number(SectorStructBytes(layout, v, t)) + " (" + LayoutName(layout) + ")";
    }
    return text;
}

std::string SwitchName(TVertexLayout layout) { return std::string("--layout ") + LayoutName(layout); }

// Two spaces and a label padded to 17 characters put the values in one column, starting after 19
// characters. A longer label is not cut at 17 but pushes its value to the right; snprintf cuts the
// head at 39 characters.
void Line(std::string& text, const char* label, const std::string& value) {
    char head[40];
    std::snprintf(head, sizeof head, "  %-17s", label);
    text += head;
    text += value;
    text += '\n';
}

// Three lists and two strips give "3 triangle lists, 2 triangle strips". The caller asks only when
// there are Bin Meshes.
std::string BinMeshKinds(const TLevelSurvey& survey) {
    std::vector<std::string> kinds;
    if (survey.ListBinMeshes) kinds.push_back(Number(survey.ListBinMeshes) + " triangle lists");
    if (survey.StripBinMeshes) kinds.push_back(Number(survey.StripBinMeshes) + " triangle strips");
    if (survey.OtherBinMeshes) kinds.push_back(Number(survey.OtherBinMeshes) + " of an unknown kind");
    // A single known kind drops its number, because the caller has just printed the total. A
    // single unknown kind falls through to the join below and keeps its number.
    if (kinds.size() == 1) {
        if (survey.ListBinMeshes) return "all triangle lists";
        if (survey.StripBinMeshes) return "all triangle strips";
    }
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) text += (i ? ", " : "") + kinds[i];
    return text;
}

}  // namespace

// The names follow the order of AllVertexLayouts, whatever the bit values are, and an empty set
// reads "none".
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
    // The empty string doubles as the answer that some layout fits, so callers can test the text
    // itself.
    if (survey.FittingLayouts != NoLayouts) return {};
    const std::string head = "no vertex layout fits every sector: ";
    if (survey.FirstUnfit)
        return head + Where(*survey.FirstUnfit) + " fits none, " + SizeNeeds(*survey.FirstUnfit);
    // When no sector is unfit by itself, the common set can only have become empty at a sector
    // sharing no layout with those before it. The code relies on the survey having recorded that
    // sector, since FirstConflict is dereferenced unchecked. With Fits holding normals and
    // FitBefore holding plain, the text says that it fits only normals while the sectors before it
    // fit only plain.
    const TSurveyedSector& sector = *survey.FirstConflict;
    return head + Where(sector) + " fits only " + LayoutList(sector.Fits) +
           ", but the sectors before it fit only " + LayoutList(sector.FitBefore);
}

std::string LayoutMismatchWarning(const TLevelSurvey& survey, TVertexLayout given, TLayoutMode mode) {
    // The layout's enumerator value is the index, so FirstMisfit needs a slot for each layout; a
    // new enumerator must come with a larger array.
    const auto& misfit = survey.FirstMisfit[static_cast<std::size_t>(given)];
    if (!misfit) return {};
    std::string text = Where(*misfit) + " does not fit " +
                       (mode == TLayoutMode::Default ? "the default " : "") + SwitchName(given) + " (" +
                       SizeNeeds(*misfit) + "); ";
    // ChooseLayout gives a value when there is a layout to recommend; otherwise the reason why
    // none fits takes the place of the advice.
    if (const auto fitting = ChooseLayout(survey))
        text += SwitchName(*fitting) + " fits every sector";
    else
        text += NoLayoutMessage(survey);
    return text + "; the output follows the switches given";
}

std::string DescribeVersionStamp(std::uint32_t stamp) {
    char text[80];
    // The unpacked version holds major in bits 16 to 19, minor in 12 to 15, revision in 8 to 11
    // and a last number in the low byte: 0x31000 gives 3, 1 and 0. The last number is printed only
    // for a stamp with a build, whose build number is the stamp's own low 16 bits.
    const std::uint32_t version = VersionOfStamp(stamp);
    const unsigned major = (version >> 16) & 0xFu, minor = (version >> 12) & 0xFu,
                   revision = (version >> 8) & 0xFu;
    if (StampHasBuild(stamp))
        std::snprintf(text, sizeof text, "0x%08X (RenderWare %u.%u.%u.%u, build 0x%04X)", stamp, major, minor,
                      revision, version & 0xFFu, stamp & 0xFFFFu);
    else
        std::snprintf(text, sizeof text, "0x%08X (RenderWare %u.%u.%u)", stamp, major, minor, revision);
    return text;
}

namespace {

// To be called only when FirstFlagDisagreement is set. It also needs FlaggedLayout and the
// sector's ReadAs to be set, and counts that are not negative, because it casts them to unsigned.
std::string SectorFlagsMismatch(const TLevelSurvey& survey) {
    const TSurveyedSector& sector = *survey.FirstFlagDisagreement;
    std::string text =
        Where(sector) + " does not fit the World's format flags (" +
        DescribeSectorLayout(*survey.FlaggedLayout) + ": " +
        Number(survey.FlaggedLayout->StructBytes(static_cast<std::uint64_t>(sector.Vertices),
                                                 static_cast<std::uint64_t>(sector.Triangles))) +
        " bytes; its Struct holds " + Number(sector.Size) +
        "), so its size decides: " + DescribeSectorLayout(*sector.ReadAs);
    // FlagDisagreements includes the sector described above, hence the subtraction: 3
    // disagreements add "2 later sectors disagree too".
    if (survey.FlagDisagreements > 1)
        text += "; " +
                Plural(survey.FlagDisagreements - 1, "later sector disagrees", "later sectors disagree") +
                " too";
    return text;
}

// The low four bits of the release are the digit after the point and the rest stands before it:
// 0x31 reads "3.1".
std::string ReleaseText(std::uint32_t stamp) {
    const std::uint32_t release = ReleaseOf(VersionOfStamp(stamp));
    return Number(static_cast<std::uint64_t>(release >> 4)) + "." +
           Number(static_cast<std::uint64_t>(release & 0xF));
}

// Returns early without a version, as there is then no World whose order could be described. The
// Default source leaves the switch for the final return, which explains that neither the version
// nor the data decided.
std::string TriangleOrder(const TLevelSurvey& survey) {
    if (!survey.Version) return "not known (no World)";
    const std::string order =
        survey.MaterialLast ? "material last (A, B, C, material)" : "material first (material, A, B, C)";
    const std::string version = survey.Version ? "version " + ReleaseText(*survey.Version) : "no version";
    switch (survey.OrderSource) {
        case TOrderSource::Version:
            return order + ", as " + version + " writes it";
        case TOrderSource::Data:
            return order + ": " + version +
                   " does not tell, and only this order keeps every material and corner in range";
        case TOrderSource::Default:
            break;
    }
    return order + ": " + version +
           " does not tell, nor do the data (both orders or neither keep every value in range); the game's "
           "order";
}

std::string ReadLayout(const TLevelSurvey& survey) {
    // SectorLayout is unset when no sector has vertices. The World's flags can still name a layout
    // then, and the text says that this is where it comes from.
    if (!survey.SectorLayout) {
        if (survey.FlaggedLayout)
            return DescribeSectorLayout(*survey.FlaggedLayout) +
                   " (the World's flags; no sector has vertices)";
        return "none (no sector has vertices)";
    }
    std::string text = DescribeSectorLayout(*survey.SectorLayout);
    if (survey.MixedLayouts) text += " in the first sector with vertices; later sectors differ";
    // The ending names what decided the layout: sizes alone without flags, the flags alone when no
    // sector disagrees, or the flags with the size as fallback for the sectors that do.
    if (!survey.FlaggedLayout) return text + ", by each sector's size";
    if (survey.FlagDisagreements == 0) return text + ", by the World's flags, which every sector fits";
    return text + ", by the World's flags or, where a sector does not fit them, its size";
}

std::string FaceCoverage(const TLevelSurvey& survey) {
    // Tested first, because the triangle counters below say nothing when no count was made; zeros
    // would otherwise read as full coverage.
    if (!survey.FacesCounted) return "not counted";
    if (survey.TrianglesNotWritten == 0 && survey.TrianglesInSeveralMeshes == 0)
        return "every triangle is written exactly once";
    std::string text = Number(survey.TrianglesWrittenOnce) + " triangles written once";
    if (survey.TrianglesNotWritten)
        text += ", " + Number(survey.TrianglesNotWritten) + " in no mesh of a listed material (not written)";
    if (survey.TrianglesInSeveralMeshes)
        text += ", " + Number(survey.TrianglesInSeveralMeshes) +
                " held by more than one mesh (written once, under the first mesh's material)";
    return text;
}

std::string PluginChunks(const TLevelSurvey& survey) {
    // A file out of the ordinary can hold thousands of types; the first few tell the story.
    constexpr std::size_t ListedTypes = 8;
    std::string text;
    // The tail starts from the chunks that the survey itself left out of PluginTypes, and the loop
    // adds the types past the eighth. With ten types, eight are named and the last two are summed
    // with those.
    std::uint64_t otherChunks = survey.UnlistedPluginChunks;
    std::uint64_t otherBytes = survey.UnlistedPluginBytes;
    for (std::size_t i = 0; i < survey.PluginTypes.size(); ++i) {
        const TSurveyedChunkType& type = survey.PluginTypes[i];
        if (i >= ListedTypes) {
            otherChunks += type.Count;
            otherBytes += type.Bytes;
            continue;
        }
        if (!text.empty()) text += ", ";
        text += Hex(type.Type) + " (" + Plural(type.Count, "time", "times") + ", " +
                Plural(type.Bytes, "byte", "bytes") + ")";
    }
    if (otherChunks)
        text += ", and " + Plural(otherChunks, "chunk", "chunks") + " of further types (" +
                Plural(otherBytes, "byte", "bytes") + ")";
    return text.empty() ? "none" : text + ", skipped whole";
}

}  // namespace

// Each condition adds its own warning, so several can appear together, and an empty vector means
// there is nothing to tell. The first test also guards SectorFlagsMismatch, which dereferences
// that member.
std::vector<std::string> StructuredWarnings(const TLevelSurvey& survey) {
    std::vector<std::string> warnings;
    if (survey.FirstFlagDisagreement) warnings.push_back(SectorFlagsMismatch(survey));
    // A guessed order matters only if there are triangles to read with it, so a world without them
    // gets no warning.
    if (survey.OrderSource == TOrderSource::Default && survey.Triangles > 0)
        warnings.push_back("triangle order: " + TriangleOrder(survey));
    if (survey.Vertices == 0) warnings.push_back("no sector has vertices: the model will hold no geometry");
    return warnings;
}

namespace {

// "522 of 33280 vertices and 0 of 50000 triangles with --layout normals": what the conversion
// with these switches writes against what the world holds.
std::string SwitchedWrites(const TLevelSurvey& survey, const TSettings& settings,
                           const TSwitchedWalk& walked) {
    const std::string switches = SwitchName(settings.Layout) + (settings.Classic ? " --classic" : "");
    // The failure is tested before the counts are used, so a walk that stopped midway is reported
    // as writing nothing rather than by its partial counts.
    if (!walked.Failure.empty())
        return "nothing: the conversion with " + switches + " fails: " + walked.Failure;
    const TWrittenCounts& written = walked.Written;
    std::string text = Number(written.Vertices) + " of " + Plural(survey.Vertices, "vertex", "vertices") +
                       " and " + Number(written.Triangles) + " of " +
                       Plural(survey.Triangles, "triangle", "triangles");
    return text + " with " + switches;
}

// The walk must have run to its end and reached both of the survey's totals; a count above the
// survey's passes as well.
bool WritesEverything(const TLevelSurvey& survey, const TSwitchedWalk& walked) {
    return walked.Failure.empty() && walked.Written.Vertices >= survey.Vertices &&
           walked.Written.Triangles >= survey.Triangles;
}

}  // namespace

void KeepListedMaterialsOnly(TLevelSurvey& survey) {
    std::vector<std::int32_t>& textures = survey.MaterialTextures;
    std::uint64_t listed = 0;
    std::size_t kept = 0;
    // Entries marked MaterialNotRead are kept but not counted, as in CheckReport's own loop, so
    // both stop at the same entry. With 10 unread entries among the first 4106, all 4106 are kept.
    // Only the tail goes, so the indices that number the "texture" lines stay valid, and
    // MaterialCounts is left alone so that the rest can still be counted.
    while (kept < textures.size() && listed < MaterialsListedInReport)
        listed += textures[kept++] != MaterialNotRead;
    if (kept == textures.size()) return;
    // A copy of the part kept: shrinking a vector in place need not give its memory back.
    std::vector<std::int32_t>(textures.begin(), textures.begin() + static_cast<std::ptrdiff_t>(kept))
        .swap(textures);
}

// Passed starts true and is only ever cleared, so one failed condition settles it whatever the
// later ones find. A null `walked` skips the conditions and lines that depend on a walk.
TCheckReport CheckReport(const std::string& source, const TLevelSurvey& survey, const TSettings& settings,
                         const TSwitchedWalk* walked) {
    TCheckReport report;
    std::string& text = report.Text;
    const bool structured = ReadsByStructure(settings);
    // Names from the command line and from the file alike: no byte of theirs drives the terminal.
    text += EscapedName(source) + "\n";
    Line(text, "bytes:", Number(survey.Length));
    Line(text, "version stamp:", survey.Version ? DescribeVersionStamp(*survey.Version) : "none (no World)");
    // Flags that are set are taken to come with their offset and FlaggedLayout, both dereferenced
    // here. Without flags, the line appears only if the World's Struct size is known, to explain
    // why they are missing.
    if (survey.WorldFlags)
        Line(text, "world flags:",
             Hex(static_cast<std::uint32_t>(*survey.WorldFlags)) + " at byte " +
                 Number(*survey.WorldFlagsOffset) + ": " + DescribeSectorLayout(*survey.FlaggedLayout));
    else if (survey.WorldStructSize)
        Line(text, "world flags:",
             "not known: the World's Struct holds " + Number(*survey.WorldStructSize) +
                 " bytes (52 or 64 name the flags); each sector's size decides");
    Line(text, "layout:", ReadLayout(survey));
    if (survey.FirstFlagDisagreement) Line(text, "sector sizes:", SectorFlagsMismatch(survey));
    Line(text, "triangle order:", TriangleOrder(survey));
    Line(text, "sectors:",
         Number(survey.Sectors) + " (" + Number(survey.Sectors - survey.SectorsWithoutVertices) +
             " with vertices, " + Number(survey.SectorsWithoutVertices) + " without)");
    Line(text, "vertices:", Number(survey.Vertices));
    Line(text, "triangles:", Number(survey.Triangles));
    Line(text, "faces:", FaceCoverage(survey));
    const TLevelSurvey::TMaterialCounts& materials = survey.MaterialCounts;
    Line(text, "materials:",
         Number(static_cast<std::int64_t>(survey.ListedMaterials)) + " (" + Number(materials.Textured) +
             " with a texture, " + Number(materials.Untextured) + " without)");
    // A crafted list can hold millions of entries: the report stays a few hundred KB.
    std::uint64_t listed = 0;
    for (std::size_t material = 0;
         material < survey.MaterialTextures.size() && listed < MaterialsListedInReport; ++material) {
        const std::int32_t texture = survey.MaterialTextures[material];
        // The markers are sorted out before the value is used as an index into TextureNames, since
        // they are not indices. Unread entries are skipped without using up the limit.
        if (texture == MaterialNotRead) continue;
        ++listed;
        Line(text, ("  texture" + Number(static_cast<std::uint64_t>(material))).c_str(),
             texture == MaterialUntextured
                 ? std::string("(no texture)")
                 : EscapedName(survey.TextureNames[static_cast<std::size_t>(texture)]));
    }
    // The total comes from the counts rather than the table, so it is right even after
    // KeepListedMaterialsOnly has shortened the table: of 5000 materials read, 4096 are listed and
    // 904 are reported here.
    const std::uint64_t unlisted = materials.Textured + materials.Untextured - listed;
    if (unlisted) Line(text, "  ...", Number(unlisted) + " more, not listed");
    std::string meshes = Plural(survey.BinMeshes, "Bin Mesh", "Bin Meshes") + " with " +
                         Plural(survey.Meshes, "mesh", "meshes");
    if (survey.BinMeshes) meshes += ", " + BinMeshKinds(survey);
    Line(text, "meshes:", meshes);
    Line(text, "plugin chunks:", PluginChunks(survey));

    const std::string failure = StructuredFailure(survey);
    const auto fitting = ChooseLayout(survey);
    std::string switches;
    if (structured) {
        switches = settings.LayoutMode == TLayoutMode::Auto ? "--layout auto: " : "none given: ";
        switches += "the file is read by its own structure";
        // TrianglesNotWritten counts against the file only if the faces were counted. Triangles
        // held by several meshes do not, as they are still written once.
        if (!failure.empty() || (survey.FacesCounted && survey.TrianglesNotWritten > 0))
            report.Passed = false;
        if (walked && !walked->Failure.empty()) report.Passed = false;
    } else {
        // FittingLayouts has one bit per layout that fits every sector, so one test answers for
        // the whole file.
        const bool fits = (survey.FittingLayouts & LayoutBit(settings.Layout)) != 0;
        const bool given = settings.LayoutMode == TLayoutMode::Explicit;
        switches = std::string(given ? "" : "the default ") + SwitchName(settings.Layout) +
                   (fits ? " fits" : " does not fit") + " (the window programs' reading)";
        if (!fits && fitting) switches += "; " + SwitchName(*fitting) + " does";
        // Only a layout the user gave fails the check by not fitting. With the default one, the
        // verdict is left to the damage test and to what the walk wrote.
        if (!fits && given) report.Passed = false;
        if (!failure.empty()) report.Passed = false;
        if (walked && !WritesEverything(survey, *walked)) report.Passed = false;
    }
    Line(text, "switches:", switches);
    if (!structured && walked) Line(text, "writes:", SwitchedWrites(survey, settings, *walked));
    // What only the conversion's walk meets, the survey having found the file whole.
    if (structured && walked && !walked->Failure.empty() && failure.empty())
        Line(text, "damaged:", "the conversion fails: " + walked->Failure);
    if (!failure.empty()) {
        // The line's label already says "damaged:", so the same word at the start of the failure
        // is removed to avoid printing it twice.
        constexpr std::string_view Prefix = "damaged: ";
        std::string what = failure.starts_with(Prefix) ? failure.substr(Prefix.size()) : failure;
        // Compares the whole failure, not the shortened text, with the survey's own damage. Only
        // in that case are the counts above partial; a failure of another kind gets no such note.
        if (failure == survey.Damage) what += "; the counts above cover the part before it";
        Line(text, "damaged:", what);
    }
    return report;
}

namespace {

// Rounds to hundredths, so 0.423 gives "0.42 s".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

// An empty mtlPath means that no MTL file is to be named, and the " and " goes with it.
std::string ConvertedLine(const std::string& source, const std::string& objPath, const std::string& mtlPath,
                          const TRunSummary& summary, double seconds) {
    return source + ": wrote " + objPath + (mtlPath.empty() ? "" : " and " + mtlPath) + " (" +
           Plural(summary.Sectors, "sector", "sectors") + ", " +
           Plural(summary.Vertices, "vertex", "vertices") + ", " +
           Plural(summary.FaceLines, "face", "faces") + ", " +
           Plural(summary.MtlEntries, "material", "materials") + ", " + SecondsText(seconds) + ")";
}

// The numbers are printed as passed, with no check that converted and failed add up to files; the
// caller must keep them consistent and sum `total` itself.
std::string ConvertedBatchLine(std::size_t files, std::size_t converted, std::size_t failed,
                               const TRunSummary& total, double seconds) {
    return std::to_string(files) + " files: " + std::to_string(converted) + " converted, " +
           std::to_string(failed) + " failed (" + Number(total.Sectors) + " sectors, " +
           Number(total.Vertices) + " vertices, " + Number(total.FaceLines) + " faces, " +
           Number(total.MtlEntries) + " materials, " + SecondsText(seconds) + ")";
}

}  // namespace vantris::cli
