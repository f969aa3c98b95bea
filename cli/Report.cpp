/*
 * Turns what a survey found in a world file, and how the vertex layouts fit it, into the text a
 * user reads: the check report with its pass or fail verdict, warnings, and the one-line results
 * of conversions. CheckReport is the centre: it runs the survey's facts through small wording
 * helpers, one labelled line for each topic, and then weighs the switches against them. Shared
 * wording, such as a sector's place or a layout's byte needs, is built once, so warnings and
 * report agree. Functions that describe a possible problem return an empty string or vector when
 * there is none. No state is kept between calls, and only KeepListedMaterialsOnly changes what it
 * is given.
 */
#include "Report.h"

#include <cstdio>
#include <vector>

#include "Messages.h"
#include "reading/WorldFormat.h"
#include "stream/ChunkTypes.h"
#include "stream/VersionStamp.h"

namespace vantris::cli {

namespace {

// One overload for each fixed-width type. An argument of another type that is not promoted to one
// of these makes the call ambiguous, so such a count has to be cast first.
std::string Number(std::uint64_t value) { return std::to_string(value); }
std::string Number(std::int64_t value) { return std::to_string(value); }
std::string Number(std::int32_t value) { return std::to_string(value); }
std::string Number(std::uint32_t value) { return std::to_string(value); }

// Only a count of exactly 1 takes the singular: 0 gives "0 vertices".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return Number(count) + " " + (count == 1 ? one : many);
}

std::string Where(const TSurveyedSector& sector) {
    return "sector " + Number(sector.Number) + " at byte " + Number(sector.Offset);
}

// What the sector's counts make the reader consume under each layout, against its Size.
std::string SizeNeeds(const TSurveyedSector& sector) {
    // Negative counts must leave before the casts below: as an unsigned 64-bit value, -1 would
    // become 18446744073709551615 and the byte needs would be nonsense. When both counts are
    // negative, only the vertex count is named.
    if (sector.Vertices < 0) return "its vertex count " + Number(sector.Vertices) + " is negative";
    if (sector.Triangles < 0) return "its triangle count " + Number(sector.Triangles) + " is negative";
    const auto v = static_cast<std::uint64_t>(sector.Vertices);
    const auto t = static_cast<std::uint64_t>(sector.Triangles);
    std::string text = "its Struct holds " + Plural(sector.Size, "byte", "bytes") + ", but " +
                       Plural(v, "vertex", "vertices") + " and " + Plural(t, "triangle", "triangles") +
                       " need ";
    // The separator goes before each entry but the first, and the last one gets " or ": three
    // layouts read "x, y or z", two read "x or y".
    for (std::size_t i = 0; i < AllVertexLayouts.size(); ++i) {
        const TVertexLayout layout = AllVertexLayouts[i];
        if (i > 0) text += i + 1 == AllVertexLayouts.size() ? " or " : ", ";
        text += Number(SectorStructBytes(layout, v, t)) + " (" + LayoutName(layout) + ")";
    }
    return text;
}

std::string SwitchName(TVertexLayout layout) { return std::string("--layout ") + LayoutName(layout); }

// The label is padded to 17 characters after two spaces, so the values line up from the twentieth
// column. A longer label pushes its value to the right; beyond 39 characters in all, snprintf
// would cut it. The longest label made here, "  texture" with a 20-digit number, comes to 31.
void Line(std::string& text, const char* label, const std::string& value) {
    char head[40];
    std::snprintf(head, sizeof head, "  %-17s", label);
    text += head;
    text += value;
    text += '\n';
}

// Words the split of the Bin Meshes by kind: 3 lists and 2 strips give "3 triangle lists, 2
// triangle strips". A single known kind drops its number for "all ...", since the caller has just
// printed the total; a single unknown kind keeps its number. With all three counts zero the result
// is empty.
std::string BinMeshKinds(const TLevelContents& contents) {
    std::vector<std::string> kinds;
    if (contents.ListBinMeshes) kinds.push_back(Number(contents.ListBinMeshes) + " triangle lists");
    if (contents.StripBinMeshes) kinds.push_back(Number(contents.StripBinMeshes) + " triangle strips");
    if (contents.OtherBinMeshes) kinds.push_back(Number(contents.OtherBinMeshes) + " of an unknown kind");
    if (kinds.size() == 1) {
        if (contents.ListBinMeshes) return "all triangle lists";
        if (contents.StripBinMeshes) return "all triangle strips";
    }
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) text += (i ? ", " : "") + kinds[i];
    return text;
}

}  // namespace

// Names the layouts whose bits are set, in the order of AllVertexLayouts whatever the order in
// which the set was built. An empty set gives "none", so the result can stand in a sentence as it
// is.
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

// Empty as long as one layout fits every sector. Otherwise there are two different causes: a
// sector that fits no layout at all, which is reported first with its byte needs, or sectors that
// each fit something but share nothing.
std::string NoLayoutMessage(const TLayoutFits& layouts) {
    if (layouts.FittingLayouts != NoLayouts) return {};
    const std::string head = "no vertex layout fits every sector: ";
    if (layouts.FirstUnfit)
        return head + Where(*layouts.FirstUnfit) + " fits none, " + SizeNeeds(*layouts.FirstUnfit);
    // Reached when, for example, the earlier sectors fit only one layout and this one fits only
    // another. FirstConflict is read without a test, so whoever fills `layouts` must set it
    // whenever no layout fits and FirstUnfit is empty.
    const TSurveyedSector& sector = *layouts.FirstConflict;
    return head + Where(sector) + " fits only " + LayoutList(sector.Fits) +
           ", but the sectors before it fit only " + LayoutList(sector.FitBefore);
}

// Looks up the first sector that `given` does not fit; the enum's value is the index into
// FirstMisfit, so the two must stay in step. No such sector means no warning. `mode` only changes
// the wording, to tell a default from a switch the user typed.
std::string LayoutMismatchWarning(const TLayoutFits& layouts, TVertexLayout given, TLayoutMode mode) {
    const auto& misfit = layouts.FirstMisfit[static_cast<std::size_t>(given)];
    if (!misfit) return {};
    std::string text = Where(*misfit) + " does not fit " +
                       (mode == TLayoutMode::Default ? "the default " : "") + SwitchName(given) + " (" +
                       SizeNeeds(*misfit) + "); ";
    // Either a layout that would work is suggested, or the reason why none does is given.
    if (const auto fitting = ChooseLayout(layouts))
        text += SwitchName(*fitting) + " fits every sector";
    else
        text += NoLayoutMessage(layouts);
    return text + "; the output follows the switches given";
}

std::string DescribeVersionStamp(std::uint32_t stamp) {
    char text[80];
    const std::uint32_t version = VersionOfStamp(stamp);
    // Each of the first three parts is one hexadecimal digit and the last is a whole byte: a
    // version of 0x12345 gives 1, 2, 3 and 0x45, printed as 1.2.3.69. The longest text possible is
    // 50 characters, well within the buffer.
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

// Call only when FirstFlagDisagreement is set; the World's flagged layout and the sector's ReadAs
// must then be set too, as all three are read without a test.
std::string SectorFlagsMismatch(const TLayoutFits& layouts) {
    const TSurveyedSector& sector = *layouts.FirstFlagDisagreement;
    std::string text =
        Where(sector) + " does not fit the World's format flags (" +
        DescribeSectorLayout(*layouts.FlaggedLayout) + ": " +
        Number(layouts.FlaggedLayout->StructBytes(static_cast<std::uint64_t>(sector.Vertices),
                                                  static_cast<std::uint64_t>(sector.Triangles))) +
        " bytes; its Struct holds " + Number(sector.Size) +
        "), so its size decides: " + DescribeSectorLayout(*sector.ReadAs);
    // FlagDisagreements includes the sector already described, hence the 1 taken off: 3
    // disagreements read "2 later sectors disagree too".
    if (layouts.FlagDisagreements > 1)
        text += "; " +
                Plural(layouts.FlagDisagreements - 1, "later sector disagrees", "later sectors disagree") +
                " too";
    return text;
}

// The release holds its major number above the low four bits and its minor number in them: 0x35
// gives "3.5". The minor number is printed in decimal, so 0x3A would give "3.10".
std::string ReleaseText(std::uint32_t stamp) {
    const std::uint32_t release = ReleaseOf(VersionOfStamp(stamp));
    return Number(static_cast<std::uint64_t>(release >> 4)) + "." +
           Number(static_cast<std::uint64_t>(release & 0xF));
}

// States the order in which the triangles are read and, just as important, what that choice rests
// on: the version, the data, or neither.
std::string TriangleOrder(const TLevelContents& contents, const TLayoutFits& layouts) {
    if (!contents.Version) return "not known (no World)";
    const std::string order =
        layouts.MaterialLast ? "material last (A, B, C, material)" : "material first (material, A, B, C)";
    const std::string version = contents.Version ? "version " + ReleaseText(*contents.Version) : "no version";
    // Default leaves the switch for the return below it. A new TOrderSource value without a case
    // of its own would silently get that same wording.
    switch (layouts.OrderSource) {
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

// Says which sector layout is read and on what authority. Without flags the sizes decide alone;
// with flags and no disagreement the flags do; a single disagreeing sector is enough for the mixed
// wording at the end.
std::string ReadLayout(const TLayoutFits& layouts) {
    if (!layouts.SectorLayout) {
        if (layouts.FlaggedLayout)
            return DescribeSectorLayout(*layouts.FlaggedLayout) +
                   " (the World's flags; no sector has vertices)";
        return "none (no sector has vertices)";
    }
    std::string text = DescribeSectorLayout(*layouts.SectorLayout);
    if (layouts.MixedLayouts) text += " in the first sector with vertices; later sectors differ";
    if (!layouts.FlaggedLayout) return text + ", by each sector's size";
    if (layouts.FlagDisagreements == 0) return text + ", by the World's flags, which every sector fits";
    return text + ", by the World's flags or, where a sector does not fit them, its size";
}

std::string FaceCoverage(const TFaceCoverage& faces) {
    // This test has to come first: counts that were never taken could be zero and would then pass
    // for full coverage in the next line.
    if (!faces.Counted) return "not counted";
    if (faces.NotWritten == 0 && faces.InSeveralMeshes == 0) return "every triangle is written exactly once";
    std::string text = Number(faces.WrittenOnce) + " triangles written once";
    if (faces.NotWritten)
        text += ", " + Number(faces.NotWritten) + " in no mesh of a listed material (not written)";
    if (faces.InSeveralMeshes)
        text += ", " + Number(faces.InSeveralMeshes) +
                " held by more than one mesh (written once, under the first mesh's material)";
    return text;
}

std::string PluginChunks(const TLevelContents& contents) {
    // A file out of the ordinary can hold thousands of types; the first few tell the story.
    constexpr std::size_t ListedTypes = 8;
    std::string text;
    // The remainder starts with what the survey itself left unlisted and grows by each type past
    // the first eight. With 5 unlisted chunks, a ninth type seen 2 times and a tenth seen 3 times,
    // the text ends with 10 chunks of further types.
    std::uint64_t otherChunks = contents.UnlistedPluginChunks;
    std::uint64_t otherBytes = contents.UnlistedPluginBytes;
    for (std::size_t i = 0; i < contents.PluginTypes.size(); ++i) {
        const TSurveyedChunkType& type = contents.PluginTypes[i];
        if (i >= ListedTypes) {
            otherChunks += type.Count;
            otherBytes += type.Bytes;
            continue;
        }
        if (!text.empty()) text += ", ";
        text += HexNumber(type.Type) + " (" + Plural(type.Count, "time", "times") + ", " +
                Plural(type.Bytes, "byte", "bytes") + ")";
    }
    if (otherChunks)
        text += ", and " + Plural(otherChunks, "chunk", "chunks") + " of further types (" +
                Plural(otherBytes, "byte", "bytes") + ")";
    return text.empty() ? "none" : text + ", skipped whole";
}

}  // namespace

// The three conditions are independent, so one file can raise several warnings, in this order. A
// guessed triangle order is worth a warning only if there are triangles it could affect.
std::vector<std::string> StructuredWarnings(const TLevelContents& contents, const TLayoutFits& layouts) {
    std::vector<std::string> warnings;
    if (layouts.FirstFlagDisagreement) warnings.push_back(SectorFlagsMismatch(layouts));
    if (layouts.OrderSource == TOrderSource::Default && contents.Triangles > 0)
        warnings.push_back("triangle order: " + TriangleOrder(contents, layouts));
    if (contents.Vertices == 0) warnings.push_back("no sector has vertices: the model will hold no geometry");
    return warnings;
}

namespace {

// "522 of 33280 vertices and 0 of 50000 triangles with --layout normals": what the conversion
// with these switches writes against what the world holds.
std::string SwitchedWrites(const TLevelContents& contents, const TSettings& settings,
                           const TSwitchedWalk& walked) {
    const std::string switches = SwitchName(settings.Layout) + (settings.Classic ? " --classic" : "");
    // A failed walk is worded as writing nothing, whatever counts it had reached before it
    // stopped.
    if (!walked.Failure.empty())
        return "nothing: the conversion with " + switches + " fails: " + walked.Failure;
    const TWrittenCounts& written = walked.Written;
    std::string text = Number(written.Vertices) + " of " + Plural(contents.Vertices, "vertex", "vertices") +
                       " and " + Number(written.Triangles) + " of " +
                       Plural(contents.Triangles, "triangle", "triangles");
    return text + " with " + switches;
}

// The comparisons are "at least", not "equal": writing more than the world holds does not count as
// a loss. A world with no vertices and no triangles passes, unless the walk failed.
bool WritesEverything(const TLevelContents& contents, const TSwitchedWalk& walked) {
    return walked.Failure.empty() && walked.Written.Vertices >= contents.Vertices &&
           walked.Written.Triangles >= contents.Triangles;
}

}  // namespace

// Cuts the list after the last entry the report would print. Entries marked MaterialNotRead are
// kept but not counted: with a limit of 2, the list 5, not read, 7, 9 keeps its first three. Only
// the tail goes, so an index is still the material's number, and MaterialCounts stays untouched,
// so CheckReport prints the same text before and after this call.
void KeepListedMaterialsOnly(TLevelContents& contents) {
    std::vector<std::int32_t>& textures = contents.MaterialTextures;
    std::uint64_t listed = 0;
    std::size_t kept = 0;
    while (kept < textures.size() && listed < MaterialsListedInReport)
        listed += textures[kept++] != MaterialNotRead;
    if (kept == textures.size()) return;
    // A copy of the part kept: shrinking a vector in place need not give its memory back.
    std::vector<std::int32_t>(textures.begin(), textures.begin() + static_cast<std::ptrdiff_t>(kept))
        .swap(textures);
}

// Builds the report from top to bottom and decides Passed on the way; nothing here sets Passed to
// true, a test can only clear it. `walked` may be null when no conversion was tried: its lines are
// then left out and it cannot fail the check.
TCheckReport CheckReport(const std::string& source, const TLevelContents& contents,
                         const TLayoutFits& layouts, const TFaceCoverage& faces, const TSettings& settings,
                         const TSwitchedWalk* walked) {
    TCheckReport report;
    std::string& text = report.Text;
    const bool structured = ReadsByStructure(settings);
    // Names from the command line and from the file alike: no byte of theirs drives the terminal.
    text += EscapedName(source) + "\n";
    Line(text, "bytes:", Number(contents.Length));
    Line(text,
         "version stamp:", contents.Version ? DescribeVersionStamp(*contents.Version) : "none (no World)");
    // WorldFlags must come with WorldFlagsOffset and FlaggedLayout, which are read without a test.
    // If the flags are missing but the Struct's size is known, the size explains why; if neither
    // is known, the line is left out.
    if (contents.WorldFlags)
        Line(text, "world flags:",
             HexNumber(static_cast<std::uint32_t>(*contents.WorldFlags)) + " at byte " +
                 Number(*contents.WorldFlagsOffset) + ": " + DescribeSectorLayout(*layouts.FlaggedLayout));
    else if (contents.WorldStructSize)
        Line(text, "world flags:",
             "not known: the World's Struct holds " + Number(*contents.WorldStructSize) +
                 " bytes (52 or 64 name the flags); each sector's size decides");
    Line(text, "layout:", ReadLayout(layouts));
    if (layouts.FirstFlagDisagreement) Line(text, "sector sizes:", SectorFlagsMismatch(layouts));
    Line(text, "triangle order:", TriangleOrder(contents, layouts));
    Line(text, "sectors:",
         Number(contents.Sectors) + " (" + Number(contents.Sectors - contents.SectorsWithoutVertices) +
             " with vertices, " + Number(contents.SectorsWithoutVertices) + " without)");
    Line(text, "vertices:", Number(contents.Vertices));
    Line(text, "triangles:", Number(contents.Triangles));
    Line(text, "faces:", FaceCoverage(faces));
    const TLevelContents::TMaterialCounts& materials = contents.MaterialCounts;
    Line(text, "materials:",
         Number(static_cast<std::int64_t>(contents.ListedMaterials)) + " (" + Number(materials.Textured) +
             " with a texture, " + Number(materials.Untextured) + " without)");
    // A crafted list can hold millions of entries: the report stays a few hundred KB.
    std::uint64_t listed = 0;
    for (std::size_t material = 0;
         material < contents.MaterialTextures.size() && listed < MaterialsListedInReport; ++material) {
        // The value is an index into TextureNames unless it is one of the two markers, so both
        // must be ruled out before it is used. A skipped entry leaves a gap in the printed
        // numbers, which remain the materials' own.
        const std::int32_t texture = contents.MaterialTextures[material];
        if (texture == MaterialNotRead) continue;
        ++listed;
        Line(text, ("  texture" + Number(static_cast<std::uint64_t>(material))).c_str(),
             texture == MaterialUntextured
                 ? std::string("(no texture)")
                 : EscapedName(contents.TextureNames[static_cast<std::size_t>(texture)]));
    }
    // Taken from the counts, not from the list's length, so it stays right after
    // KeepListedMaterialsOnly has cut the list: 30 textured and 10 untextured materials with 25
    // printed leave 15.
    const std::uint64_t unlisted = materials.Textured + materials.Untextured - listed;
    if (unlisted) Line(text, "  ...", Number(unlisted) + " more, not listed");
    std::string meshes = Plural(contents.BinMeshes, "Bin Mesh", "Bin Meshes") + " with " +
                         Plural(contents.Meshes, "mesh", "meshes");
    if (contents.BinMeshes) meshes += ", " + BinMeshKinds(contents);
    Line(text, "meshes:", meshes);
    Line(text, "plugin chunks:", PluginChunks(contents));

    const std::string failure = StructuredFailure(contents, layouts);
    const auto fitting = ChooseLayout(layouts);
    std::string switches;
    // Read by structure, the file fails on a structural failure, on counted triangles that no mesh
    // writes, or on a failed walk. Triangles held by several meshes do not fail it, as they are
    // still written once.
    if (structured) {
        switches = settings.LayoutMode == TLayoutMode::Auto ? "--layout auto: " : "none given: ";
        switches += "the file is read by its own structure";
        if (!failure.empty() || (faces.Counted && faces.NotWritten > 0)) report.Passed = false;
        if (walked && !walked->Failure.empty()) report.Passed = false;
    } else {
        // With a fixed layout, a misfit fails the check by itself only if the user asked for that
        // layout. A default that does not fit is reported, with a fitting layout if there is one,
        // and fails only through the tests below: a structural failure, or a walk that writes less
        // than the world holds.
        const bool fits = (layouts.FittingLayouts & LayoutBit(settings.Layout)) != 0;
        const bool given = settings.LayoutMode == TLayoutMode::Explicit;
        switches = std::string(given ? "" : "the default ") + SwitchName(settings.Layout) +
                   (fits ? " fits" : " does not fit") + " (the window programs' reading)";
        if (!fits && fitting) switches += "; " + SwitchName(*fitting) + " does";
        if (!fits && given) report.Passed = false;
        if (!failure.empty()) report.Passed = false;
        if (walked && !WritesEverything(contents, *walked)) report.Passed = false;
    }
    Line(text, "switches:", switches);
    if (!structured && walked) Line(text, "writes:", SwitchedWrites(contents, settings, *walked));
    // What only the conversion's walk meets, the survey having found the file whole.
    if (structured && walked && !walked->Failure.empty() && failure.empty())
        Line(text, "damaged:", "the conversion fails: " + walked->Failure);
    if (!failure.empty()) {
        constexpr std::string_view Prefix = "damaged: ";
        // The line's label already says "damaged:", so the same prefix is taken off the message.
        std::string what = failure.starts_with(Prefix) ? failure.substr(Prefix.size()) : failure;
        // Compares the untouched `failure`, since `what` may have lost its prefix. The note is
        // added only for the survey's own damage, not for a failure found by other means.
        if (failure == contents.Damage) what += "; the counts above cover the part before it";
        Line(text, "damaged:", what);
    }
    return report;
}

namespace {

// Two decimals, so a run of less than 0.005 seconds shows as "0.00 s".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

// An empty `secondary` means that the run wrote one file, and the "and" part is dropped.
std::string ConvertedLine(const std::string& source, const std::string& primary, const std::string& secondary,
                          const TRunSummary& summary, double seconds) {
    return source + ": wrote " + primary + (secondary.empty() ? "" : " and " + secondary) + " (" +
           Plural(summary.Sectors, "sector", "sectors") + ", " +
           Plural(summary.Vertices, "vertex", "vertices") + ", " +
           Plural(summary.FaceLines, "face", "faces") + ", " +
           Plural(summary.Materials, "material", "materials") + ", " + SecondsText(seconds) + ")";
}

// Prints the counts and sums as the caller hands them over: `total` must already be added up over
// the batch's files, and nothing is computed here.
std::string ConvertedBatchLine(std::size_t files, std::size_t converted, std::size_t failed,
                               const TRunSummary& total, double seconds) {
    return std::to_string(files) + " files: " + std::to_string(converted) + " converted, " +
           std::to_string(failed) + " failed (" + Number(total.Sectors) + " sectors, " +
           Number(total.Vertices) + " vertices, " + Number(total.FaceLines) + " faces, " +
           Number(total.Materials) + " materials, " + SecondsText(seconds) + ")";
}

}  // namespace vantris::cli
