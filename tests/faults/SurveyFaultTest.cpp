// The survey walks hostile files too (the command line's default reading and --check): it must
// finish in time linear in the file and keep its tables small, whatever the file holds.
#include "FaultSupport.h"
#include "reading/ReadingChoice.h"
#include "StreamBuilder.h"

namespace vantris::faults {
namespace {

// Every data chunk a type of its own: the table of types skipped is capped, the rest counted.
TEST(SurveyFaultTest, MillionsOfDistinctDataTypesAreCountedInOnePass) {
    constexpr std::uint32_t Distinct = 1'500'000;
    constexpr std::uint32_t FirstType = 0x10000;
    levelgen::TStreamBuilder stream;
    stream.Reserve(Distinct * 12 + 12);
    stream.Header(ChunkWorld, Distinct * 12);
    for (std::uint32_t i = 0; i < Distinct; ++i) stream.Header(FirstType + i, 0);
    TScratchDirectory directory(true);
    WriteWholeFile(directory / "level.bsp",
                   std::string_view(reinterpret_cast<const char*>(stream.Data().data()), stream.Size()));

    const TLevelSurvey survey = SurveyLevel((directory / "level.bsp").string());
    EXPECT_EQ(survey.Contents.Damage, "");
    EXPECT_EQ(survey.Contents.Headers, Distinct + 1);
    ASSERT_EQ(survey.Contents.PluginTypes.size(), MaxListedChunkTypes);
    EXPECT_EQ(survey.Contents.PluginTypes.back().Type, FirstType + MaxListedChunkTypes - 1);
    EXPECT_EQ(survey.Contents.PluginTypes.back().FirstOffset, 12ull * MaxListedChunkTypes);
    EXPECT_EQ(survey.Contents.UnlistedPluginChunks, Distinct - MaxListedChunkTypes);
}

// A million nested containers: the walk gives up at its depth limit instead of holding them all.
TEST(SurveyFaultTest, AMillionNestedHeadersEndAtTheDepthLimit) {
    constexpr std::uint32_t Depth = 1'000'000;
    levelgen::TStreamBuilder stream;
    stream.Reserve(Depth * 12);
    for (std::uint32_t i = 0; i < Depth; ++i)
        stream.Header(i == 0 ? ChunkWorld : ChunkExtension, (Depth - 1 - i) * 12);
    TScratchDirectory directory(true);
    WriteWholeFile(directory / "level.bsp",
                   std::string_view(reinterpret_cast<const char*>(stream.Data().data()), stream.Size()));
    const TLevelSurvey survey = SurveyLevel((directory / "level.bsp").string());
    EXPECT_EQ(survey.Contents.Damage, "damaged: chunks nested more than 4096 deep at byte 49152");
}

}  // namespace
}  // namespace vantris::faults
