// A source that another program shortens or lengthens while a run reads it. The run asks the
// length after every chunk: a source cut below the reading position ends the walk at once, and one
// that grew is read to its new end. Whatever happens, the run ends as a run may end, writes a
// beginning of what the whole source gives, and changes no byte of the source itself.
#include <unistd.h>

#include "stream/ChunkTypes.h"
#include "stream/SourceReader.h"
#include "FaultSupport.h"
#include "StreamBuilder.h"
#include "WorldFixture.h"

namespace vantris::faults {
namespace {

struct TOutput {
    std::string Message;
    std::string Obj;
    std::string Mtl;
    int Chunks = 0;
};

// Converts <directory>/level.bsp to <directory>/out; `afterChunk` runs in ProcessPendingEvents
// with the number of chunks done.
TOutput Convert(const TScratchDirectory& directory, const std::function<void(int)>& afterChunk = {},
                const std::function<bool(int)>& stopAfter = {}, const TConversionOptions& options = {}) {
    TOutput output;
    TConversionHooks hooks;
    hooks.ProcessPendingEvents = [&] {
        ++output.Chunks;
        if (afterChunk) afterChunk(output.Chunks);
    };
    if (stopAfter) hooks.StopRequested = [&] { return stopAfter(output.Chunks); };
    output.Message =
        RunMessage((directory / "level.bsp").string(), (directory / "out").string(), options, hooks);
    output.Obj = ReadWholeFile(directory / "out.obj");
    output.Mtl = ReadWholeFile(directory / "out.obj.mtl");
    return output;
}

void Resize(const fs::path& path, std::size_t length) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
}

void Append(const fs::path& path, const std::string& bytes) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::write(handle, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(handle);
}

const std::string World = SmallWorld({.Sectors = 4});

TEST(SourceChangeTest, CutToNothingEndsTheWalkAfterThatChunk) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", World);
    const TOutput whole = Convert(directory);
    ASSERT_EQ(whole.Message, "");
    for (int cutAfter : {1, 2, 9, 30, whole.Chunks - 1}) {
        WriteWholeFile(directory / "level.bsp", World);
        // What the run has written after that many chunks, as a run stopped there leaves it.
        const TOutput stopped = Convert(directory, {}, [&](int chunks) { return chunks == cutAfter; });
        const TOutput cut = Convert(directory, [&](int chunks) {
            if (chunks == cutAfter) Resize(directory / "level.bsp", 0);
        });
        EXPECT_EQ(cut.Message, "") << cutAfter;
        EXPECT_EQ(cut.Chunks, cutAfter);
        EXPECT_EQ(cut.Obj, stopped.Obj) << cutAfter;
        EXPECT_EQ(cut.Mtl, stopped.Mtl) << cutAfter;
        EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), "");
    }
}

TEST(SourceChangeTest, CutAnywhereEndsAsARunMayEndWithABeginningOfTheWholeOutput) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", World);
    const TOutput whole = Convert(directory);
    for (int cutAfter : {1, 4, 12, 25}) {
        for (std::size_t length : {std::size_t{13}, World.size() / 3, World.size() / 2, World.size() - 13}) {
            WriteWholeFile(directory / "level.bsp", World);
            const TOutput cut = Convert(directory, [&](int chunks) {
                if (chunks == cutAfter) Resize(directory / "level.bsp", length);
            });
            const std::string where =
                std::to_string(length) + " bytes after chunk " + std::to_string(cutAfter);
            EXPECT_TRUE(cut.Message.empty() || cut.Message == "Read beyond end of file")
                << cut.Message << ", " << where;
            EXPECT_TRUE(whole.Obj.starts_with(cut.Obj)) << where;
            EXPECT_TRUE(whole.Mtl.starts_with(cut.Mtl)) << where;
            EXPECT_LE(cut.Chunks, whole.Chunks) << where;
            EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), World.substr(0, length)) << where;
        }
    }
}

// The command line's reading asks the length once per block and near the end, not per chunk.
TConversionOptions LengthPerBlock() {
    TConversionOptions options;
    options.SourceLengthEveryChunk = false;
    return options;
}

TEST(SourceChangeTest, GrownSourceIsReadToItsNewEnd) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", World);
    const TOutput whole = Convert(directory);
    // The source starts as a beginning of the world, cut at a chunk boundary or inside a chunk,
    // and the rest arrives after the first chunk; asked per chunk or per block, the length grows.
    for (const TConversionOptions& options : {TConversionOptions{}, LengthPerBlock()})
        for (std::size_t first : {std::size_t{24}, std::size_t{500}, World.size() / 2, World.size() - 12}) {
            WriteWholeFile(directory / "level.bsp", World.substr(0, first));
            const TOutput grown = Convert(
                directory,
                [&](int chunks) {
                    if (chunks == 1) Append(directory / "level.bsp", World.substr(first));
                },
                {}, options);
            EXPECT_EQ(grown.Message, "") << first;
            EXPECT_EQ(grown.Chunks, whole.Chunks) << first;
            EXPECT_EQ(grown.Obj, whole.Obj) << first;
            EXPECT_EQ(grown.Mtl, whole.Mtl) << first;
            EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), World);
        }
}

TEST(SourceChangeTest, ChunksAppendedAfterTheLastOneAreConverted) {
    using levelgen::TStreamBuilder;
    const auto material = [](const char* name) {
        TStreamBuilder stream;
        stream.Header(ChunkMaterial, 0).Chunk(ChunkString, [&](TStreamBuilder& s) { s.Text(name); });
        return stream.Str();
    };
    TScratchDirectory directory;
    for (const TConversionOptions& options : {TConversionOptions{}, LengthPerBlock()}) {
        WriteWholeFile(directory / "level.bsp", material("first"));
        // By the second chunk the walk has reached the end; the length asked after it is a new one.
        const TOutput grown = Convert(
            directory,
            [&](int chunks) {
                if (chunks == 2) Append(directory / "level.bsp", material("second") + std::string(12, '\0'));
            },
            {}, options);
        EXPECT_EQ(grown.Message, "");
        EXPECT_EQ(grown.Chunks, 4);
        EXPECT_NE(grown.Mtl.find("newmtl texture0\r\n"), std::string::npos);
        EXPECT_NE(grown.Mtl.find("map_Kd first.png\r\n"), std::string::npos);
        EXPECT_NE(grown.Mtl.find("newmtl texture1\r\n"), std::string::npos);
        EXPECT_NE(grown.Mtl.find("map_Kd second.png\r\n"), std::string::npos);
    }
}

TEST(SourceChangeTest, ASourceCutUnderTheStructuredReadingSaysWhere) {
    // Longer than a read block, so the cut is met by a read, not in the block already held.
    const std::string world = SmallWorld({.Sectors = 40, .Cells = 30});
    ASSERT_GT(world.size(), 3 * TSourceReader::BlockSize);
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", world);
    TConversionOptions structured;
    structured.Reading = StructuredReading();
    TConversionHooks hooks;
    bool cut = false;
    hooks.ProcessPendingEvents = [&] {
        if (!cut) Resize(directory / "level.bsp", world.size() / 2);
        cut = true;
    };
    try {
        ConvertFile((directory / "level.bsp").string(), (directory / "out").string(), structured, hooks);
        FAIL() << "the cut went unnoticed";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
        ASSERT_TRUE(error.HasChunk());
        EXPECT_LT(error.ChunkOffset(), world.size() / 2);
        EXPECT_GT(error.ChunkOffset(), world.size() / 2 - 64 * 1024);  // the chunk the cut fell in
    }
}

TEST(SourceChangeTest, GarbageAppendedWhileReadingEndsAsARunMayEnd) {
    TScratchDirectory directory;
    WriteWholeFile(directory / "level.bsp", World);
    const TOutput whole = Convert(directory);
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) >> 3));
    for (int appendAfter : {1, 20, whole.Chunks}) {
        WriteWholeFile(directory / "level.bsp", World);
        const TOutput grown = Convert(directory, [&](int chunks) {
            if (chunks == appendAfter) Append(directory / "level.bsp", garbage);
        });
        EXPECT_TRUE(grown.Message.empty() || fuzz::IsRunMessage(grown.Message)) << grown.Message;
        EXPECT_TRUE(grown.Obj.starts_with(whole.Obj)) << appendAfter;
        EXPECT_GT(grown.Chunks, whole.Chunks) << "the appended bytes are read as chunks";
        EXPECT_EQ(ReadWholeFile(directory / "level.bsp"), World + garbage);
    }
}

}  // namespace
}  // namespace vantris::faults
