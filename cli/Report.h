#pragma once
// The texts vantris-cli prints about a level: the --check report, the layout messages and the
// line after each converted file.
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Conversion.h"
#include "ConversionOptions.h"
#include "reading/ReadingChoice.h"

namespace vantris::cli {

// "plain", "plain or normals", "plain, normals or both".
std::string LayoutList(TLayoutSet layouts);

// Why no layout fits every sector, naming the first sector that fits none (or, when each fits
// some, the first that fits none of the layouts its predecessors fit). Empty when one fits.
std::string NoLayoutMessage(const TLayoutFits& layouts);

// The warning for switches that do not fit the sectors; empty when they fit or nothing is known.
std::string LayoutMismatchWarning(const TLayoutFits& layouts, TVertexLayout given, TLayoutMode mode);

// What the structured reading converts otherwise than a user might expect: sectors read by their
// size against the World's flags, a triangle order neither the version nor the data tell, a
// world without geometry.
std::vector<std::string> StructuredWarnings(const TLevelContents& contents, const TLayoutFits& layouts);

// "0x00000310 (RenderWare 3.1.0)".
std::string DescribeVersionStamp(std::uint32_t stamp);

// What the conversion with the switches given writes, by the walk it runs (the window programs'
// reading): counted, or why it fails.
struct TSwitchedWalk {
    TWrittenCounts Written;
    std::string Failure;  // empty when the walk ran to its end
};

struct TCheckReport {
    std::string Text;
    // The reading the switches choose converts the file completely: with the structured reading,
    // no damage and every triangle written; with the window programs', a layout that fits, and a
    // walk that writes every vertex and triangle the structured reading finds.
    bool Passed = true;
};

// The report lists a Material List's first materials read, this many, and counts the rest.
inline constexpr std::uint64_t MaterialsListedInReport = 4096;
// Drops the entries of the survey's material table past those the report lists: a list of
// millions would otherwise be held beside the conversion walk's own table.
void KeepListedMaterialsOnly(TLevelContents& contents);

// The survey's three findings side by side; `faces` as the reading the switches choose writes them.
// `walked` is what the window programs' reading writes; none with the structured reading.
TCheckReport CheckReport(const std::string& source, const TLevelContents& contents,
                         const TLayoutFits& layouts, const TFaceCoverage& faces, const TSettings& settings,
                         const TSwitchedWalk* walked = nullptr);

// "SOURCE: wrote PRIMARY and SECONDARY (12 sectors, 3456 vertices, 5678 faces, 13 materials, 0.42 s)":
// the OBJ and its MTL, the .gltf and its .bin, or the .glb alone.
std::string ConvertedLine(const std::string& source, const std::string& primary, const std::string& secondary,
                          const TRunSummary& summary, double seconds);

// "4 files: 3 converted, 1 failed (30 sectors, 9876 vertices, 12345 faces, 40 materials, 2.31 s)",
// the totals those converted.
std::string ConvertedBatchLine(std::size_t files, std::size_t converted, std::size_t failed,
                               const TRunSummary& total, double seconds);

}  // namespace vantris::cli
