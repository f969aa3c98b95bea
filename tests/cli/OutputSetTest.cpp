// What one run writes (the model, its MTL or .bin, its images) is one set, replaced whole or not
// at all, and nothing a batch reads (a source, a dictionary, an image for embedding) is ever one
// of its members. POSIX: immutable files, links, named pipes and signals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "CliRunner.h"
#include "TestDictionaries.h"
#include "DictionaryWriter.h"
#include "LevelWriter.h"
#include "StreamBuilder.h"

namespace vantris::testing {
namespace {

namespace fs = std::filesystem;
using levelgen::TGeneratedTexture;
using levelgen::TRasterKind;

// Returns false when chattr is missing, lacks the privilege or meets a file system without the
// attribute; its complaint is dropped, so callers can skip the test quietly. Whoever turns the
// attribute on must turn it off again before the scratch folder goes, because an immutable file
// cannot be deleted.
bool SetImmutable(const fs::path& path, bool on) {
    return std::system(
               ("chattr " + std::string(on ? "+i '" : "-i '") + path.string() + "' 2> /dev/null").c_str()) ==
           0;
}

// Square, with its name set afterwards. The name decides the image file a dictionary run writes:
// "a" becomes a.png.
TGeneratedTexture Texture(const std::string& name, std::uint64_t seed, std::uint32_t size = 8) {
    TGeneratedTexture texture = levelgen::KnownTexture(TRasterKind::C8888, size, size, seed);
    texture.Name = name;
    return texture;
}

// A world of one sector whose one material's texture is `texture`.
std::string WorldWithTexture(const std::string& texture) {
    // Built chunk by chunk because the generated small worlds bring their own material names,
    // while the embedding test needs names such as a path leading out of the folder.
    levelgen::TStreamBuilder world;
    world.Chunk(ChunkWorld, [&](levelgen::TStreamBuilder& w) {
        levelgen::WorldStruct(w, {});
        w.Chunk(ChunkMaterialList, [&](levelgen::TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](levelgen::TStreamBuilder& s) { s.Int32(1).Int32(-1); });
            levelgen::TMaterialSpec material;
            material.Texture = texture;
            levelgen::Material(l, material);
        });
        // The smallest geometry that uses the material: one triangle whose mesh refers to material
        // 0, the only one in the list.
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        atomic.Sector.Triangles = {{0, 0, 1, 2}};
        atomic.Meshes = {{0, {0, 1, 2}}};
        levelgen::AtomicSection(w, atomic, {});
    });
    return world.Str();
}

// The small world's materials use asphalt_00 and brick_00; the dictionary holds both.
struct TTexturedWorld {
    // Holds a world, its dictionary and an output folder where the images and both model formats
    // already exist. A run therefore replaces files instead of creating them, and one that fails
    // has something to spoil.
    TScratchDirectory Directory;
    TTexturedWorld() {
        // Two materials limit the world to the two texture names that the dictionary below holds.
        // Raising the count would ask for images that t.txd lacks.
        levelgen::TWorldOptions options = SmallWorldOptions({}, 7, 3);
        options.Materials = 2;
        WriteWorldWith(Directory / "w.bsp", options);
        WriteDictionary(Directory / "t.txd", {Texture("asphalt_00", 1), Texture("brick_00", 2)});
        fs::create_directory(Directory / "out");
        // Each file's content includes its own name, so a listing shows not only that a file
        // changed but also if two were exchanged.
        for (const char* name : {"asphalt_00.png", "brick_00.png", "w.obj", "w.obj.mtl", "w.gltf", "w.bin"})
            WriteWholeFile(Directory / "out" / name, std::string("earlier ") + name);
    }
};

// The obstacle sits on the model, its MTL or its .bin, never on an image. The images must still
// keep their earlier contents, which fails if they are put in place before the other targets are
// known to be writable.
TEST(OutputSetTest, AFailedTexturedRunLeavesEveryEarlierImage) {
    const struct {
        const char* Name;
        std::vector<std::string> Format;
        const char* Blocked;  // made immutable, or a directory when it ends in "/"
        std::string Message;
    } cases[] = {
        {"immutable OBJ",
         {},
         "w.obj",
         "out/w.obj (target of w.bsp): File access denied (Operation not permitted)"},
        {"folder for the MTL",
         {},
         "w.obj.mtl/",
         "out/w.obj.mtl (target of w.bsp): File access denied (Is a directory)"},
        {"immutable .bin",
         {"--format", "gltf"},
         "w.bin",
         "out/w.bin (target of w.bsp): File access denied (Operation not permitted)"},
        {"folder for the .bin",
         {"--format", "gltf"},
         "w.bin/",
         "out/w.bin (target of w.bsp): File access denied (Is a directory)"},
        {"immutable .gltf",
         {"--format", "gltf"},
         "w.gltf",
         "out/w.gltf (target of w.bsp): File access denied (Operation not permitted)"},
    };
    for (const auto& c : cases) {
        TTexturedWorld world;
        const std::string blocked = c.Blocked;
        // "w.bin/" gives w.bin. Without a slash find returns npos and the whole string is taken,
        // so "w.obj" stays as it is.
        const fs::path path = world.Directory / "out" / blocked.substr(0, blocked.find('/'));
        if (blocked.ends_with('/')) {
            fs::remove(path);
            fs::create_directory(path);
        } else if (!SetImmutable(path, true)) {
            // Leaves the whole test and not just this case. The first case already needs the
            // attribute, so a system without it stops there.
            GTEST_SKIP() << "no immutable attribute on this file system";
        }
        // Taken once the obstacle is in place and before the run, so any difference found later is
        // the run's doing.
        const TListing earlier = Listing(world.Directory.Path());
        std::vector<std::string> args{"w.bsp", "--textures", "t.txd", "-d", "out"};
        args.insert(args.end(), c.Format.begin(), c.Format.end());
        const TProgramResult result = RunCli(args, world.Directory.Path());
        EXPECT_EQ(result.Status, 1) << c.Name;
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: " + c.Message + "\n")) << c.Name << ": " << result.Err;
        EXPECT_EQ(Listing(world.Directory.Path()), earlier) << c.Name;
        // The next iteration's world is a new one, but this one's folder is removed at the end of
        // the loop body and must be deletable by then. The checks above are EXPECT and not ASSERT,
        // so a failed check still reaches this line.
        if (!blocked.ends_with('/')) SetImmutable(path, false);
    }
}

// A rename no one can ask about first (over a file mounted on, EBUSY): the images already renamed
// get their earlier contents back.
TEST(OutputSetTest, AModelRenameThatFailsPutsTheRenamedImagesBack) {
    TTexturedWorld world;
    // Taken before the helper files appear, which is why they are deleted again before the final
    // comparison.
    const TListing earlier = Listing(world.Directory.Path());
    WriteWholeFile(world.Directory / "mounted", "mounted over w.obj");
    // The bind mount makes out/w.obj a mount point, and renaming over one fails with EBUSY. The
    // mount exists only in the namespace that unshare opens. The script is passed inside double
    // quotes, so the backslash keeps the outer shell from expanding $? before the program has run.
    // A semicolon follows the program because its failure is expected and must still be recorded.
    const std::string script = "cd '" + world.Directory.Path().string() +
                               "' && mount --bind mounted out/w.obj && '" VANTRIS_CLI_PATH
                               "' w.bsp --textures t.txd -d out 2> err; echo \\$? > status; umount out/w.obj";
    // The script's exit status is that of umount. A mount that was refused therefore ends here
    // too, since umount then finds nothing to undo.
    if (std::system(("unshare -m sh -c \"" + script + "\" 2> /dev/null").c_str()) != 0 ||
        !fs::exists(world.Directory / "status"))
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(ReadWholeFile(world.Directory / "status"), "1\n");
    EXPECT_EQ(ReadWholeFile(world.Directory / "err"),
              "vantris-cli: out/w.obj (target of w.bsp): I/O error 16 (Device or resource busy)\n");
    for (const char* name : {"mounted", "err", "status"}) fs::remove(world.Directory / name);
    // Outside the namespace out/w.obj is the earlier file again, so equality covers the model, the
    // restored images and any temporary file left in the listing.
    EXPECT_EQ(Listing(world.Directory.Path()), earlier);
}

// Eight images, a.png to h.png, form one set with no model. The last cannot be replaced, so the
// seven that could be must stay as they were.
TEST(OutputSetTest, ADictionaryRunThatCannotReplaceOneImageReplacesNone) {
    TScratchDirectory directory;
    std::vector<TGeneratedTexture> textures;
    for (int i = 0; i < 8; ++i)
        textures.push_back(Texture(std::string(1, static_cast<char>('a' + i)), 10 + i));
    WriteDictionary(directory / "d.txd", textures);
    fs::create_directory(directory / "out");
    for (int i = 0; i < 8; ++i)
        WriteWholeFile(directory / "out" / (std::string(1, static_cast<char>('a' + i)) + ".png"), "earlier");
    if (!SetImmutable(directory / "out" / "h.png", true)) GTEST_SKIP() << "no immutable attribute here";
    const TListing earlier = Listing(directory.Path());
    // The images are written on several threads and were renamed one by one: rarely in order.
    for (int run = 0; run < 6; ++run) {
        const TProgramResult result = RunCli({"d.txd", "-d", "out"}, directory.Path());
        EXPECT_EQ(result.Status, 1);
        // An exact comparison: one blocked image gives one line, and the other seven are not
        // mentioned.
        EXPECT_EQ(result.Err,
                  "vantris-cli: out/h.png (target of d.txd): File access denied (Operation not permitted)\n");
        EXPECT_EQ(Listing(directory.Path()), earlier) << "run " << run;
    }
    SetImmutable(directory / "out" / "h.png", false);
}

// These conflicts are found by looking at the whole batch before any work starts, hence status 2
// and "nothing converted". Several targets are links, so comparing path names would miss them:
// out/w.bin and t.txd look different but are the same file.
TEST(OutputSetTest, NoTargetIsADictionaryOrASourceOfTheBatch) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::function<void(const fs::path&)> Prepare;
        std::string Refusal;
    } cases[] = {
        {"the .bin a link to the dictionary",
         {"w.bsp", "--textures", "t.txd", "-d", "out", "--format", "gltf"},
         [](const fs::path& d) {
             // A link's target is resolved from the folder the link is in, so "../t.txd" leads
             // from out back to the dictionary beside it.
             fs::remove(d / "out" / "w.bin");
             fs::create_symlink("../t.txd", d / "out" / "w.bin");
         },
         "w.bsp would write out/w.bin, which is the dictionary t.txd given to --textures"},
        {"the MTL a link to the dictionary",
         {"w.bsp", "--textures", "t.txd", "-d", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out" / "w.obj.mtl");
             fs::create_symlink("../t.txd", d / "out" / "w.obj.mtl");
         },
         "w.bsp would write out/w.obj.mtl, which is the dictionary t.txd given to --textures"},
        {"the dictionary where the .bin goes",
         {"w.bsp", "--textures", "out/w.bin", "-o", "out/w.gltf"},
         [](const fs::path& d) {
             // Here the clash involves no link. The .bin is never named as an output: it follows
             // from -o out/w.gltf, which takes the same stem.
             fs::copy_file(d / "t.txd", d / "out" / "w.bin", fs::copy_options::overwrite_existing);
         },
         "w.bsp would write out/w.bin, which is the dictionary out/w.bin given to --textures"},
        // A world named as the image another job of the batch writes.
        {"a source where a dictionary's image goes",
         {"out/asphalt_00.png", "t.txd", "-d", "out"},
         [](const fs::path& d) {
             fs::copy_file(d / "w.bsp", d / "out" / "asphalt_00.png", fs::copy_options::overwrite_existing);
         },
         "t.txd would write out/asphalt_00.png, which is the source out/asphalt_00.png"},
        {"one dictionary twice",
         {"t.txd", "t.txd", "-d", "out"},
         {},
         "t.txd and t.txd would both write out/asphalt_00.png"},
    };
    for (const auto& c : cases) {
        TTexturedWorld world;
        // The case of one dictionary given twice needs no preparation. Calling an empty
        // std::function would throw, so it is tested first.
        if (c.Prepare) c.Prepare(world.Directory.Path());
        const TListing earlier = Listing(world.Directory.Path());
        const TProgramResult result = RunCli(c.Args, world.Directory.Path());
        EXPECT_EQ(result.Status, 2) << c.Name;
        EXPECT_EQ(result.Err, "vantris-cli: " + c.Refusal + "; nothing converted\n") << c.Name;
        EXPECT_EQ(Listing(world.Directory.Path()), earlier) << c.Name;
    }
}

// In contrast to the test above, these runs end with status 1. Each message names the path that is
// in the way and, if that is an output, the source it was meant for.
TEST(OutputSetTest, EveryRefusalNamesItsFileAndWhy) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::function<void(const fs::path&)> Prepare;
        std::string Err;
    } cases[] = {
        {"a folder where an image goes",
         {"w.bsp", "--textures", "t.txd", "-d", "out"},
         [](const fs::path& d) {
             fs::remove(d / "out" / "brick_00.png");
             fs::create_directory(d / "out" / "brick_00.png");
         },
         "out/brick_00.png (target of w.bsp): File access denied (Is a directory)"},
        {"a folder given as a dictionary source",
         {"folder.txd", "-d", "out"},
         [](const fs::path& d) { fs::create_directory(d / "folder.txd"); },
         "folder.txd: a folder, not a level; give the levels in it, such as folder.txd/*.bsp"},
        {"a folder given to --textures",
         {"w.bsp", "--textures", "folder.txd", "-d", "out"},
         [](const fs::path& d) { fs::create_directory(d / "folder.txd"); },
         "folder.txd: File access denied (the dictionary is a directory); nothing converted"},
        {"the .bin a link to its .gltf",
         {"w.bsp", "-d", "out", "--format", "gltf"},
         [](const fs::path& d) {
             // Both names are in out, so the link needs no folder part. Writing the .bin through
             // it would overwrite the .gltf that refers to it.
             fs::remove(d / "out" / "w.bin");
             fs::create_symlink("w.gltf", d / "out" / "w.bin");
         },
         "out/w.bin (target of w.bsp): File access denied (the .bin target is the .gltf target out/w.gltf "
         "itself)"},
    };
    for (const auto& c : cases) {
        TTexturedWorld world;
        if (c.Prepare) c.Prepare(world.Directory.Path());
        const TListing earlier = Listing(world.Directory.Path());
        const TProgramResult result = RunCli(c.Args, world.Directory.Path());
        EXPECT_EQ(result.Status, 1) << c.Name;
        // Looks for the line among others, so further messages from the same run do not fail the
        // case. The listing below is still compared exactly.
        EXPECT_TRUE(Contains(result.Err, "vantris-cli: " + c.Err + "\n")) << c.Name << ": " << result.Err;
        EXPECT_EQ(Listing(world.Directory.Path()), earlier) << c.Name;
    }
}

// A texture name comes from the level and may contain any path. From a/b, "../../zz/ab" leads to
// zz/ab.png, which does exist, so the refusal cannot be put down to a missing file.
TEST(OutputSetTest, EmbeddedImagesComeOnlyFromTheirFoldersAndOnlyFromFiles) {
    TScratchDirectory directory;
    fs::create_directories(directory / "a" / "b");
    fs::create_directories(directory / "zz");
    // Starts with the PNG signature, so the file is not turned down for its first bytes. The text
    // after it is the marker that must not turn up in the .glb.
    const std::string outside = "\x89PNG\r\n\x1a\n from two folders up";
    WriteWholeFile(directory / "zz" / "ab.png", outside);
    WriteWholeFile(directory / "a" / "b" / "far.bsp", WorldWithTexture("../../zz/ab"));
    WriteWholeFile(directory / "a" / "b" / "pipe.bsp", WorldWithTexture("pipe"));
    // Nothing ever writes to this pipe. Opening it for reading in the ordinary way would wait for
    // a writer, so a program that did not look at the file type first would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo((directory / "a" / "b" / "pipe.png").c_str(), 0644), 0);
    const struct {
        const char* Source;
        std::string Warning;
    } cases[] = {
        {"far.bsp",
         "vantris-cli: warning: far.bsp: the texture \"../../zz/ab\" names a file outside the target's and "
         "the "
         "source's folders: no image is embedded for it\n"},
        {"pipe.bsp",
         "vantris-cli: warning: pipe.bsp: the image pipe.png for the texture \"pipe\" is not a regular file: "
         "it "
         "is not embedded\n"},
    };
    for (const auto& c : cases) {
        const TProgramResult result =
            RunCli({"-q", "--format", "glb", "--embed-textures", c.Source}, directory / "a" / "b");
        // An image that cannot be embedded costs only a warning; the level is still converted.
        EXPECT_EQ(result.Status, 0) << c.Source << ": " << result.Err;
        EXPECT_EQ(result.Err, c.Warning) << c.Source;
        const std::string glb =
            ReadWholeFile(directory / "a" / "b" / (fs::path(c.Source).stem().string() + ".glb"));
        // Guards the check after it: an empty result would not contain the marker either and would
        // pass for the wrong reason.
        EXPECT_FALSE(glb.empty()) << c.Source;
        EXPECT_FALSE(Contains(glb, " from two folders up")) << c.Source;
        // In its place the stand-in, as for any image found nowhere: the file names no other.
        EXPECT_TRUE(Contains(glb, " (image not found)\"")) << c.Source;
    }
}

// Waits until the folder holds at least `count` hidden temporary files.
bool WaitForTemporaries(const fs::path& folder, std::size_t count) {
    // Polls about once a millisecond for up to a minute. The steady clock keeps the limit right if
    // the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t found = 0;
        std::error_code ignored;
        // With the error code a folder that cannot be opened yields no entries instead of an
        // exception, and the next round tries again.
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            if (entry.path().filename().string().find(".vantris-") != std::string::npos) ++found;
        if (found >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Time is up. The caller asserts on the result, so it does not go on to signal a run that
    // never reached the wanted state.
    return false;
}

TEST(OutputSetTest, ASecondSignalLeavesNoTemporaryImageHoweverManyThereAre) {
    TScratchDirectory directory;
    std::vector<TGeneratedTexture> textures;
    // 3000 is well above the 1100 temporaries waited for below, so the signals arrive while many
    // images are still to be written.
    for (int i = 0; i < 3000; ++i) {
        // Appended rather than "t" + ...: GCC 12 at -O3 warns of an overlap in that (-Wrestrict).
        std::string name = "t";
        name += std::to_string(i);
        textures.push_back(Texture(name, 100 + i, 16));
    }
    WriteDictionary(directory / "many.txd", textures);
    // Repeated because the moment at which the signals arrive differs from run to run. Each round
    // starts with an empty output folder, so leftovers of one cannot count towards the next.
    for (int run = 0; run < 3; ++run) {
        fs::remove_all(directory / "out");
        fs::create_directory(directory / "out");
        TScratchDirectory capture;
        // The program's standard output goes to a file in a second scratch folder, away from the
        // folder being watched.
        const int out = ::open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        TRunningCli cli({"-q", "many.txd", "-d", "out"}, directory.Path(), out);
        ::close(out);
        // More than the 1,024 the cleanup once knew of.
        ASSERT_TRUE(WaitForTemporaries(directory / "out", 1100)) << "run " << run;
        // The second while the first still has the run removing its files.
        cli.Signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        cli.Signal(SIGINT);
        const TProgramResult result = cli.Wait();
        // 130, the usual shell convention for a program ended by SIGINT. The second signal must
        // not change it.
        EXPECT_EQ(result.Status, 128 + SIGINT) << "run " << run << ": " << result.Err;
        // An empty folder rules out finished images as well as temporaries: an interrupted set is
        // not put in place in part.
        EXPECT_EQ(FileNames(directory / "out"), std::vector<std::string>{}) << "run " << run;
    }
}

}  // namespace
}  // namespace vantris::testing
