#pragma once
// One output file with a large write buffer; text reaches the file a block at a time. Full
// blocks are written behind the text, on a thread of the file's own, while the next block fills.
#include <cstddef>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "output/BackgroundTask.h"
#include "platform/FileSystem.h"

namespace vantris {

class TOutputFile {
public:
    // 2 MiB: each hand-over wakes the writer's thread, which costs tens of microseconds on a
    // virtual machine (at 256 KiB the waking cost more than writing behind saved), and a block
    // must span the swings between a sector's vertex lines, made slowly, and its face lines, made
    // faster than the system copies them.
    static constexpr std::size_t BlockSize = 1 << 21;
    // Blocks written by the text's own thread before the writer's starts: a file of a few MiB
    // gains less from writing behind than starting the thread costs, above all in a batch, whose
    // conversions keep every core busy already.
    static constexpr int BlocksWrittenInPlace = 2;
    // The first block starts this small and takes the full BlockSize once text outgrows it, so a
    // small file takes little memory; the file's blocks end where they would without this.
    static constexpr std::size_t FirstCapacity = 1 << 16;

    TOutputFile();
    // Waits for the block being written, hands the buffered text to the file and closes it,
    // ignoring failures: by then an error has already ended the run, and what was written must
    // still reach the disk.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Creates the file, or empties an existing one; refuses, untouched, the files `protectedFiles`.
    void Create(const std::string& path, std::initializer_list<TFileIdentity> protectedFiles);
    TFileIdentity Identity() const { return platform::IdentityOfHandle(Handle); }
    // Off: every block is written in place, by the text's own thread. For a run whose caller
    // keeps every core busy with other runs, where a writer thread would only compete with them.
    void WriteBehind(bool on) { WritesBehind = on; }
    // On: Create opens a file its caller has made, and fails if it is gone, never making it again.
    void OpenExistingOnly(bool on) { ExistingOnly = on; }
    // Writes what is left and closes; a failed write of an earlier block is raised here at last.
    void Close();
    bool IsOpen() const { return Handle != platform::NoFile; }

    // Room for `count` more bytes in the buffer, flushing first if needed; count <= BlockSize.
    char* Reserve(std::size_t count) {
        if (Capacity - Used < count) MakeRoom(count);
        return Buffer.get() + Used;
    }
    void Commit(char* end) { Used = static_cast<std::size_t>(end - Buffer.get()); }
    // Bytes free in the buffer after the text handed over so far.
    std::size_t Room() const { return Capacity - Used; }

    void Append(std::string_view text) {
        if (Capacity - Used >= text.size()) {
            std::memcpy(Buffer.get() + Used, text.data(), text.size());
            Used += text.size();
            return;
        }
        AppendLong(text);
    }

    // Hands the buffered text over to be written and goes on in the other block. Raises the
    // failure of the block handed over before, if it failed.
    void Flush();

private:
    void AppendLong(std::string_view text);
    // Grows the buffer to BlockSize if it is smaller, else flushes.
    void MakeRoom(std::size_t count);
    // Waits for the block being written; raises its failure, if it failed.
    void AwaitWriter();
    void WriteHandedBlock() noexcept;

    platform::TFileHandle Handle = platform::NoFile;
    std::string Path;                // named in the run's error when the file fails
    std::unique_ptr<char[]> Buffer;  // the block being filled
    std::size_t Capacity = 0;        // of Buffer; BlockSize once the file has grown to it
    std::size_t Used = 0;
    int BlocksWritten = 0;  // in place, up to BlocksWrittenInPlace
    bool WritesBehind = true;
    bool ExistingOnly = false;

    // The other block, made at the first hand-over: free, or the writer's from its hand-over
    // until AwaitWriter.
    std::unique_ptr<char[]> Spare;
    std::size_t HandedBytes = 0;
    std::exception_ptr Failure;  // of the block handed over, for AwaitWriter to raise
    // A block failed: later text would follow a gap in the file, so none of it is written.
    bool WriteFailed = false;
    // Last: it ends, and waits for the block in hand, before the blocks go.
    TBackgroundTask Writer{[this] { WriteHandedBlock(); }};
};

}  // namespace vantris
