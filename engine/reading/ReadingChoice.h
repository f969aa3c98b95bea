#pragma once
// What a survey decides: the reading a file is converted with, the layout that fits every sector,
// and why the structured reading cannot convert a file completely.
#include <optional>
#include <string>

#include "reading/Reading.h"
#include "reading/Survey.h"

namespace vantris {

// Why the structured reading cannot convert the file completely; empty when it can.
std::string StructuredFailure(const TLevelContents& contents, const TLayoutFits& layouts);
inline std::string StructuredFailure(const TLevelSurvey& survey) {
    return StructuredFailure(survey.Contents, survey.Layouts);
}

// The structured reading with the decisions of the survey.
TReading StructuredReadingOf(const TLevelContents& contents, const TLayoutFits& layouts);
inline TReading StructuredReadingOf(const TLevelSurvey& survey) {
    return StructuredReadingOf(survey.Contents, survey.Layouts);
}

// What was decided about one file before its run.
struct TReadingChoice {
    // None when the file could not be surveyed: the run then fails with its own message.
    std::optional<TLevelSurvey> Survey;
    TReading Reading = StructuredReading();
    // Why the file is refused before any output is created: damage that keeps the structured
    // reading from converting it completely. Empty when the run may go ahead.
    std::string Refusal;
};

// Surveys the file and settles its reading: the window programs' walk as `switched` gives it, or,
// without switches, the structured walk with the triangle order the survey found, refusing damage.
TReadingChoice ChooseReading(const std::string& sourcePath, const std::optional<TReading>& switched);

// The layout that every sector fits. When several do (no sector has vertices), the World's format
// flags choose, else plain. None when no layout fits every sector.
std::optional<TVertexLayout> ChooseLayout(const TLayoutFits& layouts);

}  // namespace vantris
