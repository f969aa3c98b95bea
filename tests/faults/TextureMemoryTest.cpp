// Dictionaries of large textures, valid and hostile, converted by vantris-cli in a child process:
// each ends as it should (the valid ones written, the hostile ones refused with their message)
// and its peak resident memory stays within twice the file plus 16 MiB, whatever size a texture
// claims. The child's address space is limited too, so that a run that would take gigabytes
// fails at once instead of taking the machine; under AddressSanitizer, whose shadow memory alone
// exceeds any such limit, only the outcome is held to.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "StreamBuilder.h"

namespace vantris::faults {
namespace {

constexpr std::uint32_t Version = 0x1803FFFF;

// Writes a file from pieces, each at the end of the one before; holes stay sparse.
class TFileWriter {
public:
    explicit TFileWriter(const std::string& path)
        : Handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (Handle < 0) throw std::runtime_error("cannot create " + path);
    }
    ~TFileWriter() { ::close(Handle); }
    void Bytes(const void* data, std::size_t count) {
        if (::pwrite(Handle, data, count, static_cast<off_t>(At)) != static_cast<ssize_t>(count))
            throw std::runtime_error("write failed");
        At += count;
    }
    void U32(std::uint32_t value) { Bytes(&value, 4); }
    void U16(std::uint16_t value) { Bytes(&value, 2); }
    void U8(std::uint8_t value) { Bytes(&value, 1); }
    void Header(std::uint32_t type, std::uint64_t size) {
        U32(type);
        U32(static_cast<std::uint32_t>(size));
        U32(Version);
    }
    void Hole(std::uint64_t count) {
        At += count;
        if (::ftruncate(Handle, static_cast<off_t>(At)) != 0) throw std::runtime_error("truncate failed");
    }
    std::uint64_t Position() const { return At; }

private:
    int Handle;
    std::uint64_t At = 0;
};

// A Direct3D 9 texture: its Struct holds everything; `level` writes the level's `levelBytes`.
struct TPcTexture {
    std::string Name;
    std::uint32_t RasterFormat = 0;
    std::uint32_t D3dFormat = 0;
    std::uint16_t Width = 0, Height = 0;
    std::uint8_t Depth = 0, Compression = 0;
    std::vector<std::uint8_t> Palette;
    std::uint64_t LevelBytes = 0;
    std::function<void(TFileWriter&, std::uint64_t)> Level;
};

std::uint64_t NativeSize(const TPcTexture& t) { return 12 + 88 + t.Palette.size() + 4 + t.LevelBytes + 12; }

void WriteNative(TFileWriter& file, const TPcTexture& t) {
    file.Header(0x15, NativeSize(t));
    file.Header(0x1, 88 + t.Palette.size() + 4 + t.LevelBytes);
    file.U32(9);
    file.U32(0x1102);
    char name[32] = {};
    std::memcpy(name, t.Name.data(), std::min<std::size_t>(t.Name.size(), 31));
    file.Bytes(name, 32);
    const char mask[32] = {};
    file.Bytes(mask, 32);
    file.U32(t.RasterFormat);
    file.U32(t.D3dFormat);
    file.U16(t.Width);
    file.U16(t.Height);
    file.U8(t.Depth);
    file.U8(1);
    file.U8(4);
    file.U8(t.Compression);
    if (!t.Palette.empty()) file.Bytes(t.Palette.data(), t.Palette.size());
    file.U32(static_cast<std::uint32_t>(t.LevelBytes));
    t.Level(file, t.LevelBytes);
    file.Header(0x3, 0);
}

void WriteDictionary(const std::string& path, const std::vector<TPcTexture>& textures) {
    TFileWriter file(path);
    std::uint64_t size = 16 + 12;
    for (const TPcTexture& t : textures) size += 12 + NativeSize(t);
    file.Header(0x16, size);
    file.Header(0x1, 4);
    file.U16(static_cast<std::uint16_t>(textures.size()));
    file.U16(0);
    for (const TPcTexture& t : textures) WriteNative(file, t);
    file.Header(0x3, 0);
}

// 4 KiB of pseudo-random bytes over and over: thousands of colours, yet rows that compress fast.
void RandomLevel(TFileWriter& file, std::uint64_t bytes) {
    std::vector<std::uint8_t> block(1 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < block.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        block[i] = i < 4096 ? static_cast<std::uint8_t>(state >> 24) : block[i % 4096];
    }
    while (bytes > 0) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, block.size()));
        file.Bytes(block.data(), count);
        bytes -= count;
    }
}

TPcTexture Dxt1(const std::string& name, std::uint16_t side, bool sparse) {
    TPcTexture t{name, 0x0200, 0x31545844, side, side, 16, 8, {}, 0, {}};
    t.LevelBytes = std::uint64_t{side / 4u} * (side / 4u) * 8;
    t.Level = sparse ? [](TFileWriter& file, std::uint64_t bytes) { file.Hole(bytes); } : RandomLevel;
    return t;
}

// 16 colours, two 4-bit indices a byte.
TPcTexture Palette4(const std::string& name, std::uint16_t side) {
    TPcTexture t{name, 0x4000 | 0x0500, 0, side, side, 4, 0, {}, 0, {}};
    for (int i = 0; i < 16; ++i)
        t.Palette.insert(t.Palette.end(),
                         {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
                          static_cast<std::uint8_t>(i * 7), 255});
    t.LevelBytes = std::uint64_t{(side + 1u) / 2} * side;
    t.Level = RandomLevel;
    return t;
}

// A PS2 texture whose raster header claims `side` x `side` at `depth`, with no pixels behind it.
std::string Ps2Claim(const std::string& name, std::uint32_t side, std::uint32_t depth) {
    levelgen::TStreamBuilder n;
    n.Chunk(0x1, [](levelgen::TStreamBuilder& s) { s.Text(std::string("PS2\0", 4)).UInt32(0x1102); });
    n.Chunk(0x2, [&](levelgen::TStreamBuilder& s) { s.Text(name).Zeros(4 - name.size() % 4); });
    n.Chunk(0x2, [](levelgen::TStreamBuilder& s) { s.Zeros(4); });
    n.Chunk(0x1, [&](levelgen::TStreamBuilder& r) {
        r.Chunk(0x1, [&](levelgen::TStreamBuilder& h) {
            h.UInt32(side).UInt32(side).UInt32(depth).UInt32(0x2000).Zeros(32).UInt32(0).UInt32(0);
        });
        r.Chunk(0x1, [](levelgen::TStreamBuilder&) {});
    });
    n.Chunk(0x3);
    levelgen::TStreamBuilder native;
    native.Chunk(0x15, [&](levelgen::TStreamBuilder& s) { s.Text(n.Str()); });
    return native.Str();
}

void WritePs2Claims(const std::string& path, int count) {
    levelgen::TStreamBuilder d;
    d.Chunk(0x16, [&](levelgen::TStreamBuilder& s) {
        s.Chunk(0x1, [&](levelgen::TStreamBuilder& b) { b.Word(static_cast<std::uint16_t>(count)).Word(0); });
        for (int i = 0; i < count; ++i) s.Text(Ps2Claim("claim" + std::to_string(i), 32768, 0));
        s.Chunk(0x3);
    });
    WriteWholeFile(path, d.Str());
}

struct TRun {
    int ExitCode = -1;
    long PeakKilobytes = 0;
    std::string Err;
};

// vantris-cli with `args` in `directory`, its address space limited to `limit` bytes. It is started
// by GNU time, whose own few pages are all it holds before: a child forked from the test would
// count the test's pages in its peak.
TRun RunLimited(const std::vector<std::string>& args, const std::filesystem::path& directory, rlim_t limit) {
    const std::string errPath = (directory / "stderr.txt").string();
    const std::string peakPath = (directory / "peak.txt").string();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0) ::_exit(126);
        ::dup2(null, 1);
        ::dup2(err, 2);
        if (!UnderAddressSanitizer()) {
            const rlimit bound{limit, limit};
            ::setrlimit(RLIMIT_AS, &bound);
        }
        std::vector<char*> argv{const_cast<char*>("/usr/bin/time"),
                                const_cast<char*>("-f"),
                                const_cast<char*>("%M"),
                                const_cast<char*>("-o"),
                                const_cast<char*>(peakPath.c_str()),
                                const_cast<char*>(VANTRIS_CLI_PATH)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv("/usr/bin/time", argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    TRun run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Err = ReadWholeFile(errPath);
    // GNU time writes a line of its own before the figure when the command fails.
    const std::string peak = ReadWholeFile(peakPath);
    const std::size_t line = peak.find_last_of('\n', peak.size() >= 2 ? peak.size() - 2 : 0);
    run.PeakKilobytes =
        std::atol(peak.c_str() + (line == std::string::npos || line + 1 >= peak.size() ? 0 : line + 1));
    return run;
}

struct TLargeCase {
    const char* Name;
    std::function<void(const std::string& path)> Write;
    int ExitCode;
    std::string Message;     // a part of standard error
    std::string Image = {};  // one of the images written, whose header must give
    std::uint32_t Side = 0;  // this width and height
};

void PrintTo(const TLargeCase& c, std::ostream* out) { *out << c.Name; }

class TextureMemoryTest : public ::testing::TestWithParam<TLargeCase> {};

TEST_P(TextureMemoryTest, ConvertsOrRefusesWithinTheMemoryBound) {
    const TLargeCase& c = GetParam();
    if (::access("/usr/bin/time", X_OK) != 0)
        GTEST_SKIP() << "no GNU time at /usr/bin/time to measure the peak";
    TScratchDirectory directory;
    const std::string path = (directory / "big.txd").string();
    c.Write(path);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const std::uint64_t bound = 2 * static_cast<std::uint64_t>(status.st_size) + (16u << 20);
    std::filesystem::create_directory(directory / "out");
    // Room for the threads' reserved stacks and arenas, far below what a whole image would take.
    const TRun run = RunLimited({"big.txd", "-d", "out"}, directory.Path(), bound + (1u << 30));
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_TRUE(run.Err.find(c.Message) != std::string::npos) << run.Err;
    if (!UnderAddressSanitizer()) {
        EXPECT_LE(static_cast<std::uint64_t>(run.PeakKilobytes) * 1024, bound)
            << "peak " << run.PeakKilobytes / 1024 << " MiB, bound " << (bound >> 20) << " MiB";
    }
    if (c.Image.empty()) return;
    const std::string png = ReadWholeFile(directory / "out" / c.Image);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    std::string side(4, '\0');
    for (int i = 0; i < 4; ++i) side[static_cast<std::size_t>(i)] = static_cast<char>(c.Side >> (24 - 8 * i));
    EXPECT_EQ(png.substr(16, 8), side + side);
}

void WriteTextures(const std::string& path, const std::vector<TPcTexture>& textures) {
    WriteDictionary(path, textures);
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, TextureMemoryTest,
    ::testing::Values(
        // 537 MB of zero blocks, sparse on disk: stb_image_write's int size wrapped for it.
        TLargeCase{"Dxt1Of32768Squared",
                   [](const std::string& p) { WriteTextures(p, {Dxt1("vast", 32768, true)}); }, 0, "",
                   "vast.png", 32768},
        TLargeCase{"Dxt1Of8192Squared",
                   [](const std::string& p) { WriteTextures(p, {Dxt1("wall", 8192, false)}); }, 0, "",
                   "wall.png", 8192},
        TLargeCase{"EightDxt1Of4096Squared",
                   [](const std::string& p) {
                       std::vector<TPcTexture> textures;
                       for (int i = 0; i < 8; ++i)
                           textures.push_back(Dxt1("tile" + std::to_string(i), 4096, false));
                       WriteTextures(p, textures);
                   },
                   0, ""},
        TLargeCase{"Palette4Of8192Squared",
                   [](const std::string& p) { WriteTextures(p, {Palette4("grass", 8192)}); }, 0, ""},
        TLargeCase{"Ps2ClaimOf32768SquaredAtDepth0", [](const std::string& p) { WritePs2Claims(p, 1); }, 1,
                   "has a depth of 0 bits"},
        TLargeCase{"ThirteenPs2Claims", [](const std::string& p) { WritePs2Claims(p, 13); }, 1,
                   "has a depth of 0 bits"}),
    [](const ::testing::TestParamInfo<TLargeCase>& c) { return std::string(c.param.Name); });

}  // namespace
}  // namespace vantris::faults
