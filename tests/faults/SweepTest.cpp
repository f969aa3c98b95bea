// Damaged copies of good worlds, all of them: every truncation, and every single-byte change. Each
// run ends either normally or with one of the run's messages, never otherwise; its source is byte
// for byte what it was; its files are whole lines. A truncated source is read exactly as the whole
// one up to where it ends, so its OBJ and MTL files are a beginning of the whole one's.
//
// VANTRIS_SWEEP_STRIDE=N takes every N-th case only, for slow builds (sanitizers).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FaultSupport.h"
#include "reading/ReadingChoice.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

std::size_t SweepStride() {
    const char* text = std::getenv("VANTRIS_SWEEP_STRIDE");
    const long stride = text ? std::strtol(text, nullptr, 10) : 1;
    return stride > 1 ? static_cast<std::size_t>(stride) : 1;
}

bool PutByte(const std::string& path, std::size_t at, char value) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (handle < 0) return false;
    const bool put = ::pwrite(handle, &value, 1, static_cast<off_t>(at)) == 1;
    ::close(handle);
    return put;
}

struct TOutcome {
    std::string Message;
    std::string Obj;
    std::string Mtl;
};

// One source file and one target in a RAM-backed directory, converted again and again.
class TSweep {
public:
    explicit TSweep(TConversionOptions options) : Options(std::move(options)) {}

    const std::string& SourcePath() const { return Source; }

    TOutcome Run(const std::string& expectedSource) {
        TOutcome outcome;
        outcome.Message = RunMessage(Source, Target, Options);
        const std::string after = ReadWholeFile(Source);
        if (after != expectedSource) ADD_FAILURE() << "the run changed its source";
        if (!outcome.Message.empty() && !fuzz::IsRunMessage(outcome.Message))
            ADD_FAILURE() << "message of no run: " << outcome.Message;
        outcome.Obj = ReadWholeFile(Directory / "out.obj");
        outcome.Mtl = ReadWholeFile(Directory / "out.obj.mtl");
        if (const std::string fault = fuzz::ObjTextFault(outcome.Obj, "out.obj.mtl"); !fault.empty())
            ADD_FAILURE() << fault;
        if (const std::string fault = fuzz::MtlTextFault(outcome.Mtl, Options.LevelLook); !fault.empty())
            ADD_FAILURE() << fault;
        // The survey walks the same damaged file: it records the damage, and fails only where a
        // file cannot be read at all.
        const std::string damage = SurveyLevel(Source).Contents.Damage;
        if (!damage.empty() && !fuzz::IsRunMessage(damage))
            ADD_FAILURE() << "survey damage of no run: " << damage;
        if (ReadWholeFile(Source) != expectedSource) ADD_FAILURE() << "the survey changed the source";
        return outcome;
    }

private:
    TScratchDirectory Directory{true};
    std::string Source = (Directory / "level.bsp").string();
    std::string Target = (Directory / "out").string();
    TConversionOptions Options;
};

// Cuts the source from its whole length down to nothing.
void SweepTruncations(const std::string& whole, const TConversionOptions& options) {
    TSweep sweep(options);
    WriteWholeFile(sweep.SourcePath(), whole);
    const TOutcome full = sweep.Run(whole);
    ASSERT_EQ(full.Message, "") << "the uncut source must convert";
    const std::size_t stride = SweepStride();
    std::size_t failed = 0;
    for (std::size_t length = whole.size(); length-- > 0;) {
        if (length % stride != 0) continue;
        ASSERT_EQ(::truncate(sweep.SourcePath().c_str(), static_cast<off_t>(length)), 0);
        const std::string cut = whole.substr(0, length);
        const TOutcome outcome = sweep.Run(cut);
        if (!outcome.Message.empty()) ++failed;
        ASSERT_TRUE(full.Obj.starts_with(outcome.Obj)) << "OBJ of the source cut at " << length;
        ASSERT_TRUE(full.Mtl.starts_with(outcome.Mtl)) << "MTL of the source cut at " << length;
        if (::testing::Test::HasFailure()) FAIL() << "source cut at " << length;
    }
    // A sweep in which nothing failed would not have reached the handlers' reads.
    EXPECT_GT(failed, 0u);
}

// Every other value in every byte, one change at a time; this shard takes the bytes whose offset
// leaves `shard` modulo `shards`.
void SweepByteChanges(const std::string& whole, const TConversionOptions& options, std::size_t shard,
                      std::size_t shards) {
    TSweep sweep(options);
    WriteWholeFile(sweep.SourcePath(), whole);
    const std::size_t stride = SweepStride();
    std::string changed = whole;
    std::size_t failed = 0;
    std::size_t count = 0;
    for (std::size_t at = shard; at < whole.size(); at += shards) {
        for (int delta = 1; delta < 256; ++delta) {
            if (++count % stride != 0) continue;
            changed[at] = static_cast<char>(static_cast<unsigned char>(whole[at]) + delta);
            ASSERT_TRUE(PutByte(sweep.SourcePath(), at, changed[at]));
            if (!sweep.Run(changed).Message.empty()) ++failed;
            if (::testing::Test::HasFailure())
                FAIL() << "byte " << at << " set to " << int(static_cast<unsigned char>(changed[at]));
        }
        changed[at] = whole[at];
        ASSERT_TRUE(PutByte(sweep.SourcePath(), at, whole[at]));
    }
    EXPECT_GT(failed, 0u);
}

TConversionOptions Layout(const TWorldShape& shape) {
    TConversionOptions options;
    options.Reading = WindowReading(LayoutOf(shape.Normals, shape.ExtraUV));
    return options;
}

TEST(SweepTest, EveryTruncationOfTheBundledSample) {
#ifdef VANTRIS_SAMPLE_PATH
    const std::string sample = ReadWholeFile(VANTRIS_SAMPLE_PATH);
    if (sample.empty()) GTEST_SKIP() << "no bundled sample at " << VANTRIS_SAMPLE_PATH;
    SweepTruncations(sample, {});
#else
    GTEST_SKIP() << "the build names no bundled sample";
#endif
}

struct TSweptWorld {
    const char* Name;
    TWorldShape Shape;
    bool Split;
};

void PrintTo(const TSweptWorld& world, std::ostream* out) { *out << world.Name; }

class WorldSweepTest : public ::testing::TestWithParam<TSweptWorld> {};

TEST_P(WorldSweepTest, EveryTruncation) {
    TConversionOptions options = Layout(GetParam().Shape);
    options.SplitByMaterials = GetParam().Split;
    SweepTruncations(SmallWorld(GetParam().Shape), options);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WorldSweepTest,
    ::testing::Values(
        TSweptWorld{"Lists", {}, false},
        TSweptWorld{"StripsWithNormalsSplit", {.Normals = true, .Strips = true}, true},
        TSweptWorld{"ExtraUV", {.ExtraUV = true}, false},
        TSweptWorld{"NormalsAndExtraUVStrips", {.Normals = true, .ExtraUV = true, .Strips = true}, false}),
    [](const ::testing::TestParamInfo<TSweptWorld>& world) { return std::string(world.param.Name); });

// The command line's structured reading walks the same cut files: each is refused or converted
// in well-formed lines, never anything else.
TEST(SweepTest, EveryTruncationUnderTheStructuredReading) {
    TConversionOptions options;
    options.Reading = StructuredReading();
    options.LevelLook = true;
    SweepTruncations(SmallWorld({.Normals = true, .Strips = true}), options);
}

// One sector of one cell and two materials: every byte of every chunk kind, 255 ways each, in
// four shards that run side by side; under the structured reading as well.
class ByteChangeSweepTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ByteChangeSweepTest, EveryValueOfEveryByteOfATinyWorld) {
    constexpr std::size_t Shards = 4;  // as many as the instantiation below
    const TWorldShape shape{.Sectors = 1, .Cells = 1, .Materials = 2};
    SweepByteChanges(SmallWorld(shape), Layout(shape), GetParam(), Shards);
    TConversionOptions structured;
    structured.Reading = StructuredReading();
    structured.LevelLook = true;
    SweepByteChanges(SmallWorld(shape), structured, GetParam(), Shards);
}

INSTANTIATE_TEST_SUITE_P(Shards, ByteChangeSweepTest, ::testing::Range(std::size_t{0}, std::size_t{4}));

}  // namespace
}  // namespace vantris::faults
