// Two sources that would write one file, however the paths spell it, are refused before anything
// is converted; so are targets that name a directory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// Each case has a scratch directory of its own with the same folders and worlds, then its Prepare,
// then one run. The refusal is checked by exit status 2, by the exact error text, which names the
// source given first before the other, and by a snapshot of the files that must not change.
TEST(TargetIdentityTest, TwoSourcesWritingOneFileAreRefusedWhateverTheSpelling) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        // Left empty where the paths alone make the clash; the loop tests it before the call,
        // because calling an empty std::function throws.
        std::function<void(const fs::path&)> Prepare;
        std::string Refusal;
    } cases[] = {
        {"two spellings",
         {"-j", "2", "a.bsp", "./a.bsp"},
         {},
         "a.bsp and ./a.bsp would both write a.obj (as ./a.obj)"},
        {"any case of .bsp", {"a.bsp", "a.BSP"}, {}, "a.bsp and a.BSP would both write a.obj"},
        {"two folders into one",
         {"x/a.bsp", "y/a.bsp", "-d", "out"},
         {},
         "x/a.bsp and y/a.bsp would both write out/a.obj"},
        {"a symbolic link to the folder",
         {"a.bsp", "link/a.bsp"},
         [](const fs::path& d) { fs::create_directory_symlink(".", d / "link"); },
         "a.bsp and link/a.bsp would both write a.obj (as link/a.obj)"},
        {"a hard link between existing targets",
         {"x/a.bsp", "y/b.bsp", "-d", "out"},
         [](const fs::path& d) {
             // A hard link can only be made to a file that exists, so the earlier a.obj is written
             // first. After that out/a.obj and out/b.obj are two names of one file, which
             // comparing paths as text can not show.
             WriteWholeFile(d / "out" / "a.obj", "earlier");
             fs::create_hard_link(d / "out" / "a.obj", d / "out" / "b.obj");
         },
         "x/a.bsp and y/b.bsp would both write out/a.obj (as out/b.obj)"},
        {"one's MTL is the other's OBJ",
         {"x/a.bsp", "y/b.bsp", "-d", "out"},
         [](const fs::path& d) {
             WriteWholeFile(d / "out" / "b.obj", "earlier");
             // The text of a symbolic link is read from the link's own folder, so "b.obj" here
             // means out/b.obj, the OBJ target of the second source.
             fs::create_symlink("b.obj", d / "out" / "a.obj.mtl");
         },
         "x/a.bsp and y/b.bsp would both write out/a.obj.mtl (as out/b.obj)"},
        // A link naming a file still to be created stands for that file.
        {"a dangling symbolic link naming another source's OBJ target",
         {"-j", "1", "y/b.bsp", "y/a.bsp"},
         [](const fs::path& d) { fs::create_symlink("b.obj", d / "y" / "a.obj"); },
         "y/b.bsp and y/a.bsp would both write y/b.obj (as y/a.obj)"},
        {"a dangling symbolic link naming another source's MTL target",
         {"-j", "1", "y/b.bsp", "y/a.bsp"},
         [](const fs::path& d) { fs::create_symlink("../y/b.obj.mtl", d / "y" / "a.obj.mtl"); },
         "y/b.bsp and y/a.bsp would both write y/b.obj.mtl (as y/a.obj.mtl)"},
        {"a target that is another source",
         {"a.bsp", "a.obj.mtl"},
         [](const fs::path& d) { fs::copy_file(d / "a.bsp", d / "a.obj.mtl"); },
         "a.bsp would write a.obj.mtl, which is the source a.obj.mtl"},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        for (const char* folder : {"x", "y", "out"}) fs::create_directories(directory / folder);
        // No a.BSP is written. On a disk that tells letter case apart, that case must be refused
        // although its second source does not exist.
        for (const char* source : {"a.bsp", "x/a.bsp", "y/a.bsp", "y/b.bsp"})
            WriteWorld(directory / source, {});
        if (c.Prepare) c.Prepare(directory.Path());
        // Pairs each regular file's path with its contents, so a file created, emptied or
        // rewritten shows as a difference. The iterator does not descend into links to
        // directories, so the link to "." causes no endless walk, and a dangling link is skipped
        // because it is no regular file. Sorting is needed because directory order is unspecified.
        const auto before = [&] {
            std::vector<std::pair<std::string, std::string>> files;
            for (const auto& entry : fs::recursive_directory_iterator(directory.Path()))
                if (entry.is_regular_file())
                    files.emplace_back(entry.path().string(), ReadWholeFile(entry.path()));
            std::sort(files.begin(), files.end());
            return files;
        };
        const auto earlier = before();
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2) << c.Name;
        EXPECT_EQ(result.Err, "vantris-cli: " + c.Refusal + "; nothing converted\n") << c.Name;
        EXPECT_EQ(result.Out, "") << c.Name;
        // Nothing was created, emptied or changed.
        EXPECT_EQ(before(), earlier) << c.Name;
    }
}

// Only Park.bsp is copied to the disk; park.bsp is the same file there under another spelling. The
// targets out/Park.obj and out/park.obj do not exist yet, so the clash has to be found from the
// names and the disk they are on.
TEST(TargetIdentityTest, NamesDifferingInLetterCaseOnACaseBlindDiskAreOneTarget) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    fs::create_directories(directory / "disk");
    // A FAT file system of its own, in a mount namespace of the shell that runs the program.
    const std::string script = "cd '" + directory.Path().string() +
                               "' && truncate -s 4M fat.img && mkfs.vfat fat.img > /dev/null && "
                               "mount -o loop fat.img disk && mkdir disk/out && cp a.bsp disk/Park.bsp && "
                               "cd disk && '" VANTRIS_CLI_PATH
                               "' Park.bsp park.bsp -d out 2> ../err; echo \\$? > ../status; "
                               "ls -A out > ../names";
    // The script stands in double quotes for the shell that std::system starts, so its dollar sign
    // is escaped: the inner shell then expands it after the program has run. Unescaped, the outer
    // shell would put in a status of its own beforehand.
    if (std::system(("unshare -m sh -c \"" + script + "\" 2> /dev/null").c_str()) != 0 ||
        !fs::exists(directory / "status"))
        GTEST_SKIP() << "no FAT file system can be mounted here (no mount namespace, loop device, vfat "
                        "module or mkfs.vfat); WindowsNamesTest holds the same under Wine";
    // The results were written one folder above the mount point, in the scratch directory itself,
    // because the mounted disk is not visible outside the shell's mount namespace.
    EXPECT_EQ(ReadWholeFile(directory / "status"), "2\n");
    EXPECT_EQ(ReadWholeFile(directory / "err"),
              "vantris-cli: Park.bsp and park.bsp would both write out/Park.obj (as out/park.obj); nothing "
              "converted\n");
    // The listing was made with -A, so a leftover whose name begins with a dot would show here
    // too.
    EXPECT_EQ(ReadWholeFile(directory / "names"), "");
}

// What counts is the file written, not the file read: two names of one source are accepted as long
// as their targets differ.
TEST(TargetIdentityTest, HardLinkedSourcesWithTheirOwnTargetsAreConverted) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    fs::create_hard_link(directory / "a.bsp", directory / "b.bsp");
    const TProgramResult result = RunCli({"-q", "a.bsp", "b.bsp"}, directory.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    for (const std::string name : {"a", "b"}) {
        // The program's files are read into memory before EngineOutputs is called with the same
        // name and folder, so the two results stay apart.
        const TOutputs written = FilesOf(directory / (name + ".obj"));
        EXPECT_FALSE(written.Obj.empty());
        EXPECT_TRUE(written == EngineOutputs(name + ".bsp", name, StructuredOptions(), directory.Path()))
            << name;
    }
}

// A target can name a directory by a trailing slash, by being an existing directory, or by an
// empty stem: sub/.bsp has nothing before its extension, so joining it to odir leaves just
// "odir/".
TEST(TargetIdentityTest, ATargetNamingADirectoryIsRefused) {
    const struct {
        std::vector<std::string> Args;
        std::string Refusal;
    } cases[] = {
        {{"a.bsp", "-o", "odir/"},
         "the target odir/ of a.bsp is a directory; give a file name, or use -d DIR"},
        {{"a.bsp", "-o", "odir"}, "the target odir of a.bsp is a directory; give a file name, or use -d DIR"},
        {{"sub/.bsp", "-d", "odir"},
         "the target odir/ of sub/.bsp is a directory; give a file name, or use -d DIR"},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        fs::create_directories(directory / "odir");
        fs::create_directories(directory / "sub");
        WriteWorld(directory / "a.bsp", {});
        WriteWorld(directory / "sub" / ".bsp", {});
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(result.Err, "vantris-cli: " + c.Refusal + "; nothing converted\n");
        // An output called just .obj would be caught as well, since is_empty counts names that
        // begin with a dot.
        EXPECT_TRUE(fs::is_empty(directory / "odir"));
    }
}

// With 251 letters the OBJ name has 251 + 4 = 255 bytes and the MTL name 251 + 8 = 259. The run
// ends with status 1, as a file error, and not with the 2 of a refused command line.
TEST(TargetIdentityTest, ANameTooLongIsRefusedBeforeAnythingIsCreated) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    // The OBJ name fits in 255 bytes, its MTL name does not.
    const std::string target(251, 'n');
    const TProgramResult result = RunCli({"a.bsp", "-o", target}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err,
              "vantris-cli: " + target + ".obj.mtl (target of a.bsp): I/O error 36 (File name too long)\n");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(directory.Path()))
        left.push_back(entry.path().filename());
    // The OBJ name alone would have been valid, so a run that created its files one by one would
    // leave an entry beside a.bsp.
    EXPECT_EQ(left, std::vector<fs::path>{"a.bsp"});
}

}  // namespace
}  // namespace vantris::testing
