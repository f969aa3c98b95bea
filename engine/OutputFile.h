#pragma once
// One output file with a large write buffer; text reaches the file a block at a time.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace vantris {

class TOutputFile {
public:
    static constexpr std::size_t BlockSize = 1 << 18;

    TOutputFile();
    // Hands buffered text to the file and closes it, ignoring failures: by then an error has
    // already ended the run, and what was written must still reach the disk.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Creates the file, or empties an existing one; refuses, untouched, the files `protectedFiles`.
    void Create(const std::string& path, std::initializer_list<TFileIdentity> protectedFiles);
    TFileIdentity Identity() const { return platform::IdentityOfHandle(Handle); }
    void Close();
    bool IsOpen() const { return Handle != platform::NoFile; }

    // Room for `count` more bytes in the buffer, flushing first if needed; count <= BlockSize.
    char* Reserve(std::size_t count) {
        if (BlockSize - Used < count) Flush();
        return Buffer.get() + Used;
    }
    void Commit(char* end) { Used = static_cast<std::size_t>(end - Buffer.get()); }
    // Bytes free in the buffer after the text handed over so far.
    std::size_t Room() const { return BlockSize - Used; }

    void Append(std::string_view text) {
        if (BlockSize - Used >= text.size()) {
            std::memcpy(Buffer.get() + Used, text.data(), text.size());
            Used += text.size();
            return;
        }
        AppendLong(text);
    }

    void Flush();

private:
    void AppendLong(std::string_view text);

    platform::TFileHandle Handle = platform::NoFile;
    std::string Path;  // named in the run's error when the file fails
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
};

}  // namespace vantris
