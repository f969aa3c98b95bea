// The layout survey walks hostile files too (the command line's --layout auto and --check): it
// must finish in time linear in the file, whatever the file holds.
#include "FaultSupport.h"
#include "LevelSurvey.h"
#include "StreamBuilder.h"

namespace vantris::faults {
namespace {

// Every header a type of its own, each entered: the survey's table of unknown types once grew by
// a scan per header, and a file of 18 MB kept it busy for hours.
TEST(SurveyFaultTest, MillionsOfDistinctUnknownTypesAreCountedInOnePass) {
    constexpr std::uint32_t Distinct = 1'500'000;
    constexpr std::uint32_t FirstType = 0x10000;
    constexpr std::uint32_t Repeated = 3;  // the first few types again at the end
    levelgen::TStreamBuilder stream;
    stream.Reserve((Distinct + Repeated) * 12 + 12);
    for (std::uint32_t i = 0; i < Distinct; ++i) stream.Header(FirstType + i, 0);
    for (std::uint32_t i = 0; i < Repeated; ++i) stream.Header(FirstType + i, 0);
    stream.Zeros(12);  // the walk leaves the last 12 bytes unread
    TScratchDirectory directory(true);
    WriteFile(directory / "level.bsp", std::string_view(reinterpret_cast<const char*>(stream.Data().data()), stream.Size()));

    const TLevelSurvey survey = SurveyLevel((directory / "level.bsp").string());
    EXPECT_EQ(survey.Damage, "");
    EXPECT_EQ(survey.Headers, Distinct + Repeated);
    ASSERT_EQ(survey.UnknownTypes.size(), Distinct);
    for (std::uint32_t i = 0; i < Distinct; i += 99'991) {
        EXPECT_EQ(survey.UnknownTypes[i].Type, FirstType + i);
        EXPECT_EQ(survey.UnknownTypes[i].FirstOffset, 12ull * i);
        EXPECT_EQ(survey.UnknownTypes[i].Count, i < Repeated ? 2u : 1u);
    }
}

}  // namespace
}  // namespace vantris::faults
