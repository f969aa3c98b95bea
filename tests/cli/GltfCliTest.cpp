// glTF from the command line: the format chosen by the target's extension or --format, the
// refusals that name their options, and the careful-CLI promises as for OBJ: a failed or stopped
// run leaves the earlier targets byte for byte and no temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string_view>
#include <thread>

#include "CliRunner.h"
#include "DictionaryWriter.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;

// Waits, a minute at most, until a file of the directory whose name starts with `prefix` holds
// at least `bytes` bytes.
bool WaitForTemporary(const fs::path& directory, std::string_view prefix, std::uintmax_t bytes) {
    // A steady clock doesn't jump when the system time is set, so the minute is a real limit. On a
    // timeout the callers' ASSERT_TRUE ends the test before any signal is sent.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            // The program may rename or remove the file between the listing and the size query.
            // file_size then sets the error and returns the largest uintmax_t, which would pass
            // the comparison with `bytes`; the check of the error code keeps that from counting as
            // a match.
            std::error_code ignored;
            if (entry.path().filename().string().starts_with(prefix) &&
                fs::file_size(entry.path(), ignored) >= bytes && !ignored)
                return true;
        }
        // The pause is short so that the caller can signal while the program is still writing: a
        // longer one could let the run finish between two looks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Keeps the listing's own order. The format test sorts only its expected names before comparing,
// so it relies on Listing being ordered by name already.
std::vector<std::string> Names(const TListing& listing) {
    std::vector<std::string> names;
    for (const auto& file : listing) names.push_back(file.first);
    return names;
}

TEST(GltfCliTest, TheTargetsExtensionOrFormatPicksTheFiles) {
    // Each report start ends at the opening parenthesis, which leaves the figures after it free.
    // "-o out" with --format glb expects out.glb: the format supplies the extension the target
    // lacks.
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Files;  // besides park.bsp
        std::string Line;                // the report's start
    } cases[] = {
        {{"park.bsp", "-o", "out.glb"}, {"out.glb"}, "park.bsp: wrote out.glb ("},
        {{"park.bsp", "-o", "Out.GLB"}, {"Out.GLB"}, "park.bsp: wrote Out.GLB ("},
        {{"park.bsp", "-o", "out.gltf"}, {"out.bin", "out.gltf"}, "park.bsp: wrote out.gltf and out.bin ("},
        {{"park.bsp", "--format", "glb"}, {"park.glb"}, "park.bsp: wrote park.glb ("},
        {{"park.bsp", "--format=gltf", "-d", "sub"},
         {"sub", "sub/park.bin", "sub/park.gltf"},
         "park.bsp: wrote sub/park.gltf and sub/park.bin ("},
        {{"park.bsp", "-o", "out", "--format", "glb"}, {"out.glb"}, "park.bsp: wrote out.glb ("},
        {{"park.bsp", "-o", "out.glb", "--format", "glb", "--embed-textures"},
         {"out.glb"},
         "park.bsp: wrote out.glb ("},
        {{"park.bsp", "--format", "obj"},
         {"park.obj", "park.obj.mtl"},
         "park.bsp: wrote park.obj and park.obj.mtl ("},
        {{"--layout", "plain", "park.bsp", "-o", "window.glb"},
         {"window.glb"},
         "park.bsp: wrote window.glb ("},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        WriteWorld(directory / "park.bsp", {});
        // Made for every case, though only the one with "-d sub" writes into it; the expected
        // names below therefore have to include it each time.
        fs::create_directory(directory / "sub");
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, 0) << c.Args.back() << ": " << result.Err;
        EXPECT_TRUE(result.Out.starts_with(c.Line)) << result.Out;
        std::vector<std::string> expected = c.Files;
        expected.push_back("park.bsp");
        // The "-d sub" case lists the folder itself. Adding it again would give two "sub" entries
        // against one in the listing, and the comparison would fail.
        if (std::find(expected.begin(), expected.end(), "sub") == expected.end()) expected.push_back("sub");
        // Plain byte order: "Out.GLB" comes before "park.bsp" because capitals sort first, and
        // "sub" comes before "sub/park.bin".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(Listing(directory.Path())), expected) << c.Args.back();
    }
}

TEST(GltfCliTest, ConflictingOptionsAndTargetsAreRefusedByName) {
    // A case that leaves Status out expects 2, the command line refused. The one that sets 1 is
    // refused by the run itself, as a failed conversion is. Messages are matched as fragments, so
    // a case may give only the part that matters. Among the scales, 1e39 is a number but lies
    // above the largest float, about 3.4e38.
    const struct {
        std::vector<std::string> Args;
        std::string Message;
        int Status = 2;
    } cases[] = {
        {{"park.bsp", "--format", "glb", "-o", "x.obj"},
         "--format glb can not be used together with -o x.obj"},
        {{"park.bsp", "--format", "obj", "-o", "x.gltf"},
         "--format obj can not be used together with -o x.gltf"},
        {{"park.bsp", "--format", "png"}, "--format takes obj, glb or gltf, not 'png'"},
        {{"park.bsp", "--format", "glb", "--format", "gltf"}, "--format given twice"},
        {{"park.bsp", "--embed-textures"}, "--embed-textures applies to glTF output only"},
        {{"park.bsp", "-o", "x.glb", "--split"}, "--split shapes OBJ output only"},
        {{"park.bsp", "-o", "x.glb", "--no-smoothing"}, "--no-smoothing shapes OBJ output only"},
        {{"park.bsp", "-o", "x.glb", "--vertex-colors"}, "--vertex-colors shapes OBJ output only"},
        {{"--check", "park.bsp", "--format", "glb"}, "--check writes nothing"},
        {{"park.bsp", "--unlit"}, "--unlit applies to glTF output only"},
        {{"--check", "park.bsp", "--unlit"},
         "--check writes nothing and can not be used together with --scale"},
        {{"park.bsp", "-o", "x.glb", "--scale", "0"}, "--scale needs a positive number, such as 0.0254"},
        {{"park.bsp", "-o", "x.glb", "--scale", "-2"}, "--scale needs a positive number"},
        {{"park.bsp", "-o", "x.glb", "--scale", "nan"}, "--scale needs a positive number"},
        {{"park.bsp", "-o", "x.glb", "--scale", "1e39"}, "--scale needs a positive number"},
        {{"park.bsp", "-o", "x.glb", "--scale", "2m"}, "--scale needs a positive number"},
        {{"park.bsp", "-o", "x.glb", "--scale"}, "--scale needs a positive number"},
        {{"park.bsp", "--scale=2", "--scale", "3"}, "--scale given twice"},
        // The window programs' reading writes positions as they are.
        {{"park.bsp", "--normals", "--scale", "2"}, "--scale applies to the structured reading only"},
        {{"park.bsp", "--classic", "--scale", "2", "-o", "x.glb"},
         "--scale applies to the structured reading only"},
        {{"park.bsp", "./park.bsp", "--format", "gltf"}, "would both write park.gltf"},
        // As for OBJ: the run itself refuses a target that is its own source.
        {{"park.glb", "-o", "park.glb"},
         "park.glb (target of park.glb): File access denied (the target is the source itself)",
         1},
        {{"park.bsp", "park.bin", "--format", "gltf"}, "would write park.bin, which is the source park.bin"},
    };
    for (const auto& c : cases) {
        TScratchDirectory directory;
        WriteWorld(directory / "park.bsp", {});
        // The last two cases need park.glb and park.bin to exist as sources. Both are copies of
        // the level, whatever their extension says.
        fs::copy_file(directory / "park.bsp", directory / "park.glb");
        fs::copy_file(directory / "park.bsp", directory / "park.bin");
        // Taken after the copies, so that the comparison below shows a refused command neither
        // added a file nor changed one.
        const TListing earlier = Listing(directory.Path());
        const TProgramResult result = RunCli(c.Args, directory.Path());
        EXPECT_EQ(result.Status, c.Status) << c.Message << ": " << result.Err;
        EXPECT_TRUE(Contains(result.Err, c.Message)) << result.Err;
        EXPECT_EQ(Listing(directory.Path()), earlier) << c.Message;
    }
}

// A world cut inside its first sector's positions.
void WriteCutWorld(const fs::path& path) {
    // The whole world goes into a directory of its own, so the caller's directory gets the cut
    // file alone and its listing has no extra entry.
    TScratchDirectory scratch;
    WriteWorld(scratch / "whole.bsp", {});
    const std::string whole = ReadWholeFile(scratch / "whole.bsp");
    // Keeps everything up to 76 bytes (12 + 44 + 20) past the first sector's offset, so the start
    // of the file is still that of a good level. at(0) throws if no sector was found, rather than
    // cutting at a wrong place.
    WriteWholeFile(path, whole.substr(0, SectorStructOffsets(whole).at(0) + 12 + 44 + 20));
}

TEST(GltfCliTest, AFailedRunLeavesTheEarlierTargetsAndNoTemporaryFile) {
    // A .gltf target also writes out.bin, so all three names are filled beforehand and each has to
    // survive, whichever target the run was given.
    for (const char* target : {"out.glb", "out.gltf"}) {
        TScratchDirectory directory;
        WriteCutWorld(directory / "cut.bsp");
        WriteWholeFile(directory / "out.glb", "earlier glb");
        WriteWholeFile(directory / "out.gltf", "earlier gltf");
        WriteWholeFile(directory / "out.bin", "earlier bin");
        const TListing earlier = Listing(directory.Path());
        const TProgramResult result = RunCli({"cut.bsp", "-o", target}, directory.Path());
        EXPECT_EQ(result.Status, 1) << target;
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: cut.bsp: ")) << result.Err;
        EXPECT_EQ(Listing(directory.Path()), earlier) << target;
    }
}

TEST(GltfCliTest, AFailedWriteNamesItsTargetAndLeavesNothingBehind) {
    // The .bin's name is a directory: the run fails on it, names it, and removes the .gltf it began.
    TScratchDirectory directory;
    WriteWorld(directory / "park.bsp", {});
    fs::create_directory(directory / "out.bin");
    // Holds the out.bin directory but no out.gltf, so equality at the end means that the .gltf
    // begun by the run is gone and the directory is still there.
    const TListing earlier = Listing(directory.Path());
    const TProgramResult result = RunCli({"park.bsp", "-o", "out.gltf"}, directory.Path());
    EXPECT_EQ(result.Status, 1);
    // The target named is out.bin, the file that failed, not the out.gltf given on the command
    // line.
    EXPECT_TRUE(Contains(result.Err, "vantris-cli: out.bin (target of park.bsp): ")) << result.Err;
    EXPECT_EQ(Listing(directory.Path()), earlier);
}

TEST(GltfCliTest, AnInterruptedRunLeavesTheEarlierTargetsAndNoTemporaryFile) {
    TScratchDirectory directory;
    {
        // The inner block closes the stream, which flushes it, before the listing is taken and the
        // program reads the level.
        std::ofstream file(directory / "big.bsp", std::ios::binary);
        levelgen::TWorldOptions options;
        // 48 MiB, enough for the run to be still at work when its temporary file reaches the 4 MiB
        // waited for below.
        options.TargetBytes = 48u << 20;
        levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> piece) {
            file.write(reinterpret_cast<const char*>(piece.data()),
                       static_cast<std::streamsize>(piece.size()));
        });
    }
    WriteWholeFile(directory / "out.glb", "earlier glb");
    const TListing earlier = Listing(directory.Path());
    // The captured output lives outside the working directory; inside it, the new file would make
    // the final listing differ from the earlier one.
    TScratchDirectory capture;
    const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    TRunningCli cli({"-q", "big.bsp", "-o", "out.glb"}, directory.Path(), out);
    ::close(out);
    // Stopped once its temporary file has taken some of the buffer.
    ASSERT_TRUE(WaitForTemporary(directory.Path(), ".out.glb.vantris-", 4u << 20));
    cli.Signal(SIGINT);
    // The program removes its temporary file after the signal arrives, so the directory can be
    // compared only once it has exited.
    const TProgramResult result = cli.Wait();
    // The shell's convention for a death by signal: SIGINT is 2, so the status is 130.
    EXPECT_EQ(result.Status, 128 + SIGINT);
    EXPECT_EQ(result.Err,
              "vantris-cli: stopped by SIGINT: 1 file not converted; their targets are left as they were\n");
    EXPECT_EQ(Listing(directory.Path()), earlier);
}

// With --textures the images follow the model: a stop leaves the earlier image and model as they
// were and none of the images' temporary files, whether they were to go beside it or into it.
TEST(GltfCliTest, AnInterruptedTexturedRunLeavesTheEarlierImagesAndNoTemporaryFile) {
    for (const bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embedded" : "beside");
        TScratchDirectory directory;
        // Declared outside the block below because its Materials value is needed again, to name
        // the textures after the same materials the level was generated with.
        levelgen::TWorldOptions options;
        options.TargetBytes = 48u << 20;
        {
            std::ofstream file(directory / "big.bsp", std::ios::binary);
            levelgen::GenerateWorld(options, [&](std::span<const std::uint8_t> piece) {
                file.write(reinterpret_cast<const char*>(piece.data()),
                           static_cast<std::streamsize>(piece.size()));
            });
        }
        std::vector<levelgen::TGeneratedTexture> textures;
        for (const levelgen::TMaterialSpec& material : levelgen::WorldMaterials(options.Materials)) {
            if (!material.Texture) continue;
            // The count so far is the last argument, 0 for the first texture and 1 for the second,
            // so each gets a different value. The name is then replaced by the material's, which
            // is what ties the dictionary to the level.
            textures.push_back(levelgen::KnownTexture(levelgen::TRasterKind::C8888, 64, 64, textures.size()));
            textures.back().Name = *material.Texture;
        }
        const std::vector<std::uint8_t> dictionary = levelgen::WriteTextureDictionary(textures);
        WriteWholeFile(directory / "big.txd", std::string(dictionary.begin(), dictionary.end()));
        WriteWholeFile(directory / "out.glb", "earlier glb");
        // The name the first image would take beside the model. It is there in the embedded round
        // too, where it must stay as it was.
        WriteWholeFile(directory / (textures[0].Name + ".png"), "earlier image");
        const TListing earlier = Listing(directory.Path());
        TScratchDirectory capture;
        const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        std::vector<std::string> args = {"-q", "big.bsp", "--textures", "big.txd", "-o", "out.glb"};
        if (embed) args.push_back("--embed-textures");
        TRunningCli cli(args, directory.Path(), out);
        ::close(out);
        // Stopped once the model's temporary file has taken some of the buffer.
        ASSERT_TRUE(WaitForTemporary(directory.Path(), ".out.glb.vantris-", 4u << 20));
        cli.Signal(SIGINT);
        const TProgramResult result = cli.Wait();
        EXPECT_EQ(result.Status, 128 + SIGINT);
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: stopped by SIGINT: 1 file not converted"))
            << result.Err;
        // Names are compared first so that a leftover temporary file shows in a short message,
        // before the full comparison of listings that include the 48 MiB level.
        EXPECT_EQ(Names(Listing(directory.Path())), Names(earlier));
        EXPECT_EQ(Listing(directory.Path()), earlier);
    }
}

}  // namespace
}  // namespace vantris::testing
