// Sources that cannot be read, and runs out of file handles. Each case gives its message and
// leaves the directory as it was, apart from what the case names.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "FaultSupport.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

using TSnapshot = std::map<std::string, std::string>;

struct TSourceFault {
    const char* Name;
    std::string Source;  // relative to the directory
    std::string Message;
};

void PrintTo(const TSourceFault& fault, std::ostream* out) { *out << fault.Name; }

class SourceFaultTest : public ::testing::TestWithParam<TSourceFault> {};

TEST_P(SourceFaultTest, GivesItsMessageAndCreatesNothing) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", SmallWorld());
    fs::create_directory(directory / "folder.bsp");
    const TSnapshot before = Snapshot(directory.Path());
    bool started = false;
    TConversionHooks hooks;
    hooks.RunStarted = [&] { started = true; };
    EXPECT_EQ(RunMessage((directory / GetParam().Source).string(), (directory / "out").string(), {}, hooks),
              GetParam().Message);
    EXPECT_FALSE(started);
    EXPECT_EQ(Snapshot(directory.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceFaultTest,
    ::testing::Values(TSourceFault{"Missing", "none.bsp", "File not found"},
                      TSourceFault{"InMissingDirectory", "missing/level.bsp", "Invalid filename"},
                      TSourceFault{"UnderAFile", "level.bsp/level.bsp", "Invalid filename"},
                      TSourceFault{"IsADirectory", "folder.bsp", "File access denied"},
                      TSourceFault{"IsTheDirectoryItself", ".", "File access denied"}),
    [](const ::testing::TestParamInfo<TSourceFault>& fault) { return std::string(fault.param.Name); });

// File modes refuse nothing to root, so the run is made by an ordinary user in a child.
TEST(SourceFaultTest, SourceWithoutReadPermission) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", SmallWorld());
    ::chmod((directory / "level.bsp").c_str(), 0200);
    // The directory is open to everyone, so only the missing permission can refuse the run.
    ::chmod(directory.Path().c_str(), 0777);
    const TSnapshot before = Snapshot(directory.Path());
    const TChildResult child = RunInChild([&]() -> std::string {
        constexpr uid_t Nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
                                 ::setresuid(Nobody, Nobody, Nobody) != 0))
            return std::string("skip: cannot become an ordinary user: ") + std::strerror(errno);
        return RunMessage((directory / "level.bsp").string(), (directory / "out").string());
    });
    ASSERT_TRUE(child.Exited);
    if (child.Output.starts_with("skip: ")) GTEST_SKIP() << child.Output.substr(6);
    EXPECT_EQ(child.Output, "File access denied");
    EXPECT_EQ(Snapshot(directory.Path()), before);
}

// A named pipe with no writer: opening it for reading would wait for one for ever.
TEST(SourceFaultTest, NamedPipeWithoutWriterEndsWithoutWaiting) {
    TScratchDirectory directory;
    ASSERT_EQ(::mkfifo((directory / "pipe.bsp").c_str(), 0644), 0);
    const TChildResult child = RunInChild([&]() -> std::string {
        ::alarm(60);  // a watchdog for the failure being tested, not a measure of speed
        return "ended: " + RunMessage((directory / "pipe.bsp").string(), (directory / "out").string());
    });
    ASSERT_TRUE(child.Exited) << "the run waited for a writer until the watchdog ended it";
    // A pipe has no length: the run finds no chunk in it.
    EXPECT_EQ(child.Output, "ended: ");
    EXPECT_TRUE(fs::exists(directory / "out.obj"));
}

// Out of file handles at each of the three opens of a run. An open takes the lowest free handle,
// so with the limit at the handle that open number `Opens + 1` would take, exactly `Opens` succeed.
struct THandleShortage {
    const char* Name;
    int Opens;  // opens that succeed before the limit is reached
    TSnapshot Changes;
};

void PrintTo(const THandleShortage& shortage, std::ostream* out) { *out << shortage.Name; }

class HandleShortageTest : public ::testing::TestWithParam<THandleShortage> {};

TEST_P(HandleShortageTest, GivesTooManyOpenFiles) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", SmallWorld());
    WriteWholeFile(directory / "out.obj", "old OBJ text\r\n");
    TSnapshot expected = Snapshot(directory.Path());
    for (const auto& [name, bytes] : GetParam().Changes) expected[name] = bytes;
    const TChildResult child = RunInChild([&]() -> std::string {
        // A run that fails once beforehand: UBSan checks a type's vtable through a pipe the first
        // time it meets it, which needs handles this test leaves none of.
        if (RunMessage((directory / "none.bsp").string(), (directory / "none").string()) != "File not found")
            return "the warm-up run did not fail as expected";
        std::vector<int> probes;
        for (int i = 0; i <= GetParam().Opens; ++i)
            probes.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        const int failing = probes.back();
        for (int probe : probes) ::close(probe);
        if (failing < 0) return "skip: /dev/null cannot be opened";
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(failing);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "skip: the handle limit cannot be lowered";
        return RunMessage((directory / "level.bsp").string(), (directory / "out").string());
    });
    ASSERT_TRUE(child.Exited);
    if (child.Output.starts_with("skip: ")) GTEST_SKIP() << child.Output.substr(6);
    EXPECT_EQ(child.Output, "Too many open files");
    EXPECT_EQ(Snapshot(directory.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Opens, HandleShortageTest,
                         ::testing::Values(THandleShortage{"AtTheSource", 0, {}},
                                           THandleShortage{"AtTheObjFile", 1, {}},
                                           // The OBJ file has been created empty before the MTL file fails.
                                           THandleShortage{"AtTheMtlFile", 2, {{"out.obj", ""}}}),
                         [](const ::testing::TestParamInfo<THandleShortage>& shortage) {
                             return std::string(shortage.param.Name);
                         });

}  // namespace
}  // namespace vantris::faults
