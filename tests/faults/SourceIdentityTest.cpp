// A target that names the source, in any spelling: the same path, a path through "." or "..",
// a relative path, a symbolic link, a hard link, a linked directory, the ".obj" or the ".mtl"
// name. The run refuses with "File access denied" before it creates or empties anything, and the
// source keeps every byte.
#include <unistd.h>

#include "FaultSupport.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

struct TSpelling {
    const char* Name;
    std::string SourceName;                      // the source file as created in the directory
    std::function<void(const fs::path&)> Links;  // further names made in the directory
    std::string Source;                          // the path the run is given, relative to the directory
    std::string Target;
    bool Relative = false;  // both paths given relative to the directory, the working directory
};

void PrintTo(const TSpelling& spelling, std::ostream* out) { *out << spelling.Name; }

// Changes the working directory for one scope.
class TWorkingDirectory {
public:
    explicit TWorkingDirectory(const fs::path& path) : Previous(fs::current_path()) {
        fs::current_path(path);
    }
    ~TWorkingDirectory() { fs::current_path(Previous); }

private:
    fs::path Previous;
};

class SourceIdentityTest : public ::testing::TestWithParam<TSpelling> {};

TEST_P(SourceIdentityTest, TargetNamingTheSourceIsRefusedBeforeAnythingIsTouched) {
    const TSpelling& spelling = GetParam();
    TScratchDirectory directory;
    const std::string world = SmallWorld();
    WriteWholeFile(directory / spelling.SourceName, world);
    // An older output beside it, which must not be emptied either.
    WriteWholeFile(directory / "other.obj", "old OBJ text\r\n");
    if (spelling.Links) spelling.Links(directory.Path());
    const auto before = Snapshot(directory.Path());

    bool started = false;
    TConversionHooks hooks;
    hooks.RunStarted = [&] { started = true; };
    std::string message;
    if (spelling.Relative) {
        TWorkingDirectory here(directory.Path());
        message = RunMessage(spelling.Source, spelling.Target, {}, hooks);
    } else {
        message = RunMessage((directory / spelling.Source).string(), (directory / spelling.Target).string(),
                             {}, hooks);
    }
    EXPECT_EQ(message, "File access denied");
    EXPECT_FALSE(started);
    EXPECT_EQ(Snapshot(directory.Path()), before);
    EXPECT_EQ(ReadWholeFile(directory / spelling.SourceName), world);
}

void SymbolicLink(const fs::path& directory, const char* to, const char* name) {
    fs::create_symlink(to, directory / name);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SourceIdentityTest,
    ::testing::Values(
        TSpelling{"SamePath", "x.obj", {}, "x.obj", "x.obj"},
        TSpelling{"SamePathWithoutObj", "x.obj", {}, "x.obj", "x"},
        TSpelling{"ThroughDot", "x.obj", {}, "x.obj", "./x.obj"},
        TSpelling{"ThroughDotDot", "x.obj", [](const fs::path& d) { fs::create_directory(d / "sub"); },
                  "x.obj", "sub/../x.obj"},
        TSpelling{"DoubledSlashes", "x.obj", {}, "x.obj", ".//x"},
        TSpelling{"RelativeTarget", "x.obj", {}, "x.obj", "x", true},
        TSpelling{"RelativeDotTarget", "x.obj", {}, "./x.obj", "./x.obj", true},
        TSpelling{"SymbolicLinkAsObj", "level.bsp",
                  [](const fs::path& d) { SymbolicLink(d, "level.bsp", "out.obj"); }, "level.bsp", "out"},
        TSpelling{"SymbolicLinkToLink", "level.bsp",
                  [](const fs::path& d) {
                      SymbolicLink(d, "level.bsp", "first");
                      SymbolicLink(d, "first", "out.obj");
                  },
                  "level.bsp", "out.obj"},
        TSpelling{"SourceThroughSymbolicLink", "x.obj",
                  [](const fs::path& d) { SymbolicLink(d, "x.obj", "link.bsp"); }, "link.bsp", "x"},
        TSpelling{"HardLinkAsObj", "level.bsp",
                  [](const fs::path& d) { fs::create_hard_link(d / "level.bsp", d / "out.obj"); },
                  "level.bsp", "out"},
        TSpelling{"LinkedDirectory", "x.obj", [](const fs::path& d) { SymbolicLink(d, ".", "again"); },
                  "x.obj", "again/x"},
        TSpelling{"MtlName", "x.obj.mtl", {}, "x.obj.mtl", "x"},
        TSpelling{"MtlNameWithObjTarget", "x.obj.mtl", {}, "x.obj.mtl", "x.obj"},
        TSpelling{"SymbolicLinkAsMtl", "level.bsp",
                  [](const fs::path& d) { SymbolicLink(d, "level.bsp", "out.obj.mtl"); }, "level.bsp", "out"},
        TSpelling{"HardLinkAsMtl", "level.bsp",
                  [](const fs::path& d) { fs::create_hard_link(d / "level.bsp", d / "out.obj.mtl"); },
                  "level.bsp", "out.obj"},
        TSpelling{"HardLinkAsMtlBesideAnOldObj", "level.bsp",
                  [](const fs::path& d) { fs::create_hard_link(d / "level.bsp", d / "other.obj.mtl"); },
                  "level.bsp", "other"}),
    [](const ::testing::TestParamInfo<TSpelling>& spelling) { return std::string(spelling.param.Name); });

// The glTF outputs are refused the same way: a .glb, a .gltf or its .bin that is the source, and
// a .bin that is the .gltf, before anything is created, emptied or started.
TEST(SourceIdentityTest, GltfOutputNamingTheSourceIsRefusedBeforeAnythingIsTouched) {
    struct TCase {
        const char* Name;
        TOutputFormat Format;
        std::function<void(const fs::path&)> Links;
    };
    const auto hardLink = [](const char* from, const char* name) {
        return [=](const fs::path& d) { fs::create_hard_link(d / from, d / name); };
    };
    const TCase cases[] = {
        {"GlbIsTheSource", TOutputFormat::Glb, hardLink("level.bsp", "out.glb")},
        {"GltfIsTheSource", TOutputFormat::Gltf, hardLink("level.bsp", "out.gltf")},
        {"BinIsTheSource", TOutputFormat::Gltf, hardLink("level.bsp", "out.bin")},
        {"BinIsTheGltf", TOutputFormat::Gltf,
         [](const fs::path& d) {
             WriteWholeFile(d / "out.gltf", "{}");
             fs::create_hard_link(d / "out.gltf", d / "out.bin");
         }},
    };
    for (const TCase& c : cases) {
        TScratchDirectory directory;
        const std::string world = SmallWorld();
        WriteWholeFile(directory / "level.bsp", world);
        c.Links(directory.Path());
        const auto before = Snapshot(directory.Path());
        TConversionOptions options;
        options.Reading = StructuredReading();
        options.Output = c.Format;
        bool started = false;
        TConversionHooks hooks;
        hooks.RunStarted = [&] { started = true; };
        hooks.CreationPath = [&](const std::string& path) {
            ADD_FAILURE() << c.Name << ": " << path << " made";
            return path;
        };
        EXPECT_EQ(
            RunMessage((directory / "level.bsp").string(), (directory / "out").string(), options, hooks),
            "File access denied")
            << c.Name;
        EXPECT_FALSE(started) << c.Name;
        EXPECT_EQ(Snapshot(directory.Path()), before) << c.Name;
        EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), world) << c.Name;
    }
}

// The refusal is about the file, not the name: a target whose name merely resembles the source's
// is written as usual.
TEST(SourceIdentityTest, NamesThatOnlyResembleTheSourceAreWritten) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "x.obj", SmallWorld());
    for (const char* target : {"x.OBJ", "x.obj.obj", "y"}) {
        EXPECT_EQ(RunMessage((directory / "x.obj").string(), (directory / target).string()), "") << target;
    }
    EXPECT_TRUE(fs::exists(directory / "x.OBJ.obj"));
    EXPECT_TRUE(fs::exists(directory / "x.obj.obj.mtl"));
    EXPECT_EQ(ReadWholeFile(directory / "x.obj"), SmallWorld());
}

}  // namespace
}  // namespace vantris::faults
