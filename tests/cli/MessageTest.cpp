// Each failure line names its file: the source, or an output as the target of its source; the
// run's own message comes first, then what the system says of an I/O error and where in the
// source the damage is. Names cannot drive the terminal.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CliRunner.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

std::string LittleEndian(std::initializer_list<std::uint32_t> words) {
    std::string bytes;
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
    return bytes;
}

TEST(MessageTest, EveryFailureNamesItsFileAndSaysWhatHappened) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {});
    const std::string whole = ReadWholeFile(directory / "a.bsp");
    const std::size_t sector = SectorStructOffsets(whole).at(0);
    WriteWholeFile(directory / "cut.bsp", whole.substr(0, sector + 12 + 44 + 20));
    // A leaf whose size reaches past 2 GiB: the skip is refused.
    WriteWholeFile(directory / "far.bsp", LittleEndian({0x11D, 0x7FFFFFFF, 0x310, 0, 0, 0}));
    fs::create_symlink("a.bsp", directory / "self.obj");
    fs::create_directories(directory / "folder" / "m.obj.mtl");
    fs::create_directory(directory / "dir.bsp");
    WriteWholeFile(directory / "twice.obj", "earlier");
    fs::create_symlink("twice.obj", directory / "twice.obj.mtl");

    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"missing.bsp"}, "missing.bsp: File not found"},
        {{"a.bsp", "-o", "nowhere/out"},
         "nowhere/out.obj (target of a.bsp): Invalid filename (the folder nowhere does not exist)"},
        {{"a.bsp", "-o", "self"},
         "self.obj (target of a.bsp): File access denied (the target is the source itself)"},
        {{"a.bsp", "-o", "twice"},
         "twice.obj.mtl (target of a.bsp): File access denied (the MTL target is the OBJ target itself)"},
        {{"--layout", "plain", "cut.bsp"},
         "cut.bsp: Read beyond end of file (chunk of type 0x1 at byte " + std::to_string(sector) + ")"},
        {{"--layout", "plain", "far.bsp"},
         "far.bsp: I/O error 131 (a position of 2 GiB or more) (chunk of type 0x11D at byte 0)"},
        {{"bad\x1b[31m\nname.bsp"}, "bad\\x1b[31m\\x0aname.bsp: File not found"},
        // The system's reason follows "File access denied".
        {{"dir.bsp"}, "dir.bsp: a folder, not a level; give the levels in it, such as dir.bsp/*.bsp"},
        {{"a.bsp", "-o", "folder/m"},
         "folder/m.obj.mtl (target of a.bsp): File access denied (Is a directory)"},
    };
    for (const auto& c : cases) {
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 1) << c.Err;
        // Under explicit switches what the structured reading finds comes first, as a warning.
        std::string err = result.Err;
        while (err.starts_with("vantris-cli: warning: ")) err.erase(0, err.find('\n') + 1);
        EXPECT_EQ(err, "vantris-cli: " + c.Err + "\n");
    }
    // A batch names the file that failed, not only the source it came from.
    WriteWorld(directory / "b.bsp", {}, 8);
    std::filesystem::create_directories(directory / "out" / "b.obj.mtl");
    std::filesystem::create_directories(directory / "out" / "a.obj.mtl");
    const TProgramResult batch = RunCli({"-q", "b.bsp", "a.bsp", "-d", "out"}, directory.Path());
    EXPECT_EQ(batch.Status, 1);
    EXPECT_TRUE(batch.Err.starts_with("vantris-cli: out/b.obj.mtl (target of b.bsp): File access denied"))
        << batch.Err;
    EXPECT_TRUE(Contains(batch.Err, "\nvantris-cli: out/a.obj.mtl (target of a.bsp): File access denied"))
        << batch.Err;
    // A missing folder is one finding for the batch, not one for each file.
    const TProgramResult missing = RunCli({"-q", "b.bsp", "a.bsp", "-d", "nowhere"}, directory.Path());
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(
        missing.Err,
        "vantris-cli: the output folder nowhere (-d) does not exist; create it first (mkdir nowhere) or "
        "give another; nothing converted\n");
}

TEST(MessageTest, AFullDiskNamesTheTargetAndLeavesTheEarlierOutputs) {
    TScratchDirectory directory;
    WriteWorld(directory / "a.bsp", {}, 7, 12);
    fs::create_directories(directory / "full");
    // A file system of 16 KiB of its own, in a mount namespace of the shell that runs the program.
    const std::string script = "cd '" + directory.Path().string() +
                               "' && mount -t tmpfs -o size=16k tmpfs full && "
                               "printf earlier > full/out.obj && printf earlier > full/out.obj.mtl && "
                               "'" VANTRIS_CLI_PATH
                               "' a.bsp -o full/out 2> err; echo \\$? > status; "
                               "cat full/out.obj full/out.obj.mtl > left; ls -A full > names";
    if (std::system(("unshare -m sh -c \"" + script + "\" 2> /dev/null").c_str()) != 0 ||
        !fs::exists(directory / "status"))
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(ReadWholeFile(directory / "status"), "1\n");
    EXPECT_EQ(ReadWholeFile(directory / "err"),
              "vantris-cli: full/out.obj (target of a.bsp): I/O error 28 (No space left on device)\n");
    EXPECT_EQ(ReadWholeFile(directory / "left"), "earlierearlier");
    EXPECT_EQ(ReadWholeFile(directory / "names"), "out.obj\nout.obj.mtl\n");
}

}  // namespace
}  // namespace vantris::testing
