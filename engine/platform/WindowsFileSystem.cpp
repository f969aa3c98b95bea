/*
 * Does the program's file work through the Win32 API, converting UTF-8 paths to UTF-16 for the
 * system. Errors travel two ways: opening, reading, writing and closing throw a run error built
 * from the system's code, apart from the quiet variants, while linking, syncing, creating and
 * renaming return a code, 0 for success. Queries such as KindOfPath swallow failures and give a
 * neutral answer. An open file crosses the interface as a TFileHandle, which the caller has to
 * close. ReadAt and WriteAllAt carry their own offset, whereas WriteAll and EmptyFile rely on the
 * handle's file pointer.
 */
#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "RunError.h"

namespace vantris {

namespace {

HANDLE Native(platform::TFileHandle file) { return reinterpret_cast<HANDLE>(file); }

platform::TFileHandle Portable(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? platform::NoFile
                                          : reinterpret_cast<platform::TFileHandle>(handle);
}

// Reads GetLastError, so it has to come straight after the failed call: another system call in
// between may overwrite the code.
[[noreturn]] void RaiseLastError(const std::string& path = {}) {
    RaiseSystemError(static_cast<int>(::GetLastError()), path);
}

std::wstring WidePath(const std::string& path) {
    std::wstring wide;
    if (!platform::WideFromUtf8(path, wide)) RaiseSystemError(ERROR_INVALID_NAME, path);
    return wide;
}

bool StatusOfHandle(HANDLE handle, platform::TFileStatus& status) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32. High 1 and
    // low 5 give 4294967301 bytes.
    status.Length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.IsDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.IsRegularFile = !status.IsDirectory && ::GetFileType(handle) == FILE_TYPE_DISK;
    // Volume serial number and file index together name the file, whatever path led to it. The
    // final true is set only here, after a successful query.
    status.Identity = {info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
    return true;
}

// Opens `path` and fills `status`; on failure nothing is left open.
platform::TFileHandle OpenWithStatus(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                                     platform::TFileStatus& status) {
    const std::wstring wide = WidePath(path);
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError(path);
    if (!StatusOfHandle(handle, status)) {
        // Saved first, because CloseHandle may overwrite the last error.
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        RaiseSystemError(static_cast<int>(error));
    }
    return Portable(handle);
}

}  // namespace

// The system tells a missing folder (3) from a missing file (2) itself.
TRunError SystemRunError(int systemError, const std::string& path) {
    return TRunError(platform::KindOfSystemError(systemError), systemError, path);
}

void RaiseAccessDenied(const std::string& path) {
    throw TRunError(TRunErrorKind::AccessDenied, ERROR_ACCESS_DENIED, path);
}

namespace platform {

bool WideFromUtf8(std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    // The first call has no buffer and only measures; the second fills exactly that many units.
    // With MB_ERR_INVALID_CHARS malformed input gives length 0 and so false, where the default
    // would put in replacement characters.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    // A NUL inside would cut the path short at the system's edge.
    return wide.find(L'\0') == std::wstring::npos;
}

std::string Utf8FromWide(std::wstring_view wide) {
    std::string text;
    if (wide.empty()) return text;
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return text;
    text.resize(static_cast<std::size_t>(length));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

TRunErrorKind KindOfSystemError(int systemError) {
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
            return TRunErrorKind::FileNotFound;
        case ERROR_PATH_NOT_FOUND:
            return TRunErrorKind::InvalidFilename;
        case ERROR_TOO_MANY_OPEN_FILES:
            return TRunErrorKind::TooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
            return TRunErrorKind::AccessDenied;
        default:
            return TRunErrorKind::SystemError;
    }
}

TFileHandle OpenForReading(const std::string& path, TFileStatus& status) {
    // Others may go on reading and writing the level; the run only ever reads it. A directory
    // cannot be opened this way: the system answers 5, "File access denied".
    return OpenWithStatus(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_EXISTING, status);
}

// With `existingOnly` a missing file is an error. A file that was there keeps its content, so
// `status.Length` is its old size. A second writer is refused while this handle is open.
TFileHandle OpenForWriting(const std::string& path, TFileStatus& status, bool existingOnly) {
    // OPEN_ALWAYS: created when missing, never emptied here. Readers are welcome meanwhile.
    return OpenWithStatus(path, GENERIC_WRITE, FILE_SHARE_READ, existingOnly ? OPEN_EXISTING : OPEN_ALWAYS,
                          status);
}

void EmptyFile(TFileHandle file, const std::string& path) {
    LARGE_INTEGER start{};
    // SetEndOfFile cuts at the file pointer, so the pointer goes to 0 first. It stays there, and a
    // following WriteAll starts at the beginning.
    if (!::SetFilePointerEx(Native(file), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(file)))
        RaiseLastError(path);
}

std::uint64_t LengthOf(TFileHandle file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(file), &size)) RaiseLastError();
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Returns the bytes read, which may be fewer than `count`: one call asks for at most 1 GiB, so a
// caller that needs them all has to loop and move `offset`. For a `count` above 0, a result of 0
// means the end of the file.
std::size_t ReadAt(TFileHandle file, void* destination, std::size_t count, std::uint64_t offset) {
    OVERLAPPED at{};
    // The offset is split into two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1. As the
    // position comes with the call, no seek is needed before it.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000));
    if (!::ReadFile(Native(file), destination, wanted, &got, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        RaiseLastError();
    }
    return got;
}

// Writes at the handle's file pointer, which each WriteFile moves on, so successive calls follow
// one another in the file.
void WriteAll(TFileHandle file, const void* data, std::size_t count, const std::string& path) {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        DWORD put = 0;
        // WriteFile takes a 32-bit count: without the cap, a block of exactly 4 GiB would become
        // 0. With full writes, 2.5 GiB goes out in passes of 1, 1 and 0.5 GiB.
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000));
        if (!::WriteFile(Native(file), next, wanted, &put, nullptr)) RaiseLastError(path);
        // A success that wrote nothing would repeat forever, so it is reported as a full disk.
        if (put == 0) RaiseSystemError(ERROR_DISK_FULL, path);
        next += put;
        count -= put;
    }
}

// `offset` advances together with `next`, so a partial write goes on where it stopped. The handles
// opened above are synchronous, and on those the file pointer moves too: a later WriteAll
// continues after this block.
void WriteAllAt(TFileHandle file, const void* data, std::size_t count, std::uint64_t offset,
                const std::string& path) {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000));
        if (!::WriteFile(Native(file), next, wanted, &put, &at)) RaiseLastError(path);
        if (put == 0) RaiseSystemError(ERROR_DISK_FULL, path);
        next += put;
        offset += put;
        count -= put;
    }
}

void WriteAllQuietly(TFileHandle file, const void* data, std::size_t count) noexcept {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        DWORD put = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000));
        if (!::WriteFile(Native(file), next, wanted, &put, nullptr) || put == 0) return;
        next += put;
        count -= put;
    }
}

void Close(TFileHandle file, const std::string& path) {
    if (!::CloseHandle(Native(file))) RaiseLastError(path);
}

void CloseQuietly(TFileHandle file) noexcept { ::CloseHandle(Native(file)); }

bool IsDirectory(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string DescribeSystemError(int systemError) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in `text`, hence the
    // cast; LocalFree gives it back after the copy. IGNORE_INSERTS leaves placeholders like %1
    // alone, since no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) return {};
    std::wstring wide(text, length);
    ::LocalFree(text);
    // Without the line end and the full stop the system adds: the text stands in brackets.
    while (!wide.empty() &&
           (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' || wide.back() == L' '))
        wide.pop_back();
    return Utf8FromWide(wide);
}

TFileIdentity IdentityOfPath(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) return {};
    // No access asked, backup semantics: a file in use or a directory can still be identified.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    TFileStatus status;
    const bool known = StatusOfHandle(handle, status);
    ::CloseHandle(handle);
    return known ? status.Identity : TFileIdentity{};
}

TFileIdentity IdentityOfHandle(TFileHandle file) {
    TFileStatus status;
    return StatusOfHandle(Native(file), status) ? status.Identity : TFileIdentity{};
}

std::uint64_t RegularFileLength(const std::string& path) {
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!WideFromUtf8(path, wide) || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TFileKind KindOfPath(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) return TFileKind::Missing;
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Missing covers whatever cannot be opened, for example because access is denied, and not just
    // a name that does not exist.
    if (handle == INVALID_HANDLE_VALUE) return TFileKind::Missing;
    const DWORD type = ::GetFileType(handle);
    TFileStatus status;
    // Pipes and devices have no file information to ask for. `status` is then left unfilled, and
    // the switch reads it only for a disk handle with `known` true.
    const bool known = type == FILE_TYPE_DISK && StatusOfHandle(handle, status);
    ::CloseHandle(handle);
    switch (type) {
        case FILE_TYPE_DISK:
            return !known               ? TFileKind::Other
                   : status.IsDirectory ? TFileKind::Directory
                                        : TFileKind::RegularFile;
        case FILE_TYPE_CHAR:
            return TFileKind::CharacterDevice;  // NUL, CON, COM1
        case FILE_TYPE_PIPE:
            return TFileKind::NamedPipe;
        default:
            return TFileKind::Other;
    }
}

// Links are left as they are on Windows (they need privileges to make).
TLinkEnd FollowLinks(const std::string& path) { return {path, false}; }

// Looks at attributes alone. 0 means that they hold nothing against replacing the file, or that
// they could not be read; permissions show only when the replacement is tried.
int ReplacementRefusal(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) return 0;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ? ERROR_ACCESS_DENIED : 0;
}

bool IsReadOnlyFile(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Windows file systems keep a name's letter case but find the file under any.
bool NamesIgnoreCase(const std::string&) { return true; }

// Gives the file a second name, so its content stays reachable under `aside` when `existing` is
// later replaced. CreateHardLinkW takes the new name first, and fails if that name exists or lies
// on another volume.
int LinkAside(const std::string& existing, const std::string& aside) {
    std::wstring from;
    std::wstring to;
    if (!WideFromUtf8(existing, from) || !WideFromUtf8(aside, to)) return ERROR_INVALID_NAME;
    return ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? 0 : static_cast<int>(::GetLastError());
}

int SyncToDisk(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) return ERROR_INVALID_NAME;
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;  // read-only: left to the system's own writing
    const int error = ::FlushFileBuffers(handle) ? 0 : static_cast<int>(::GetLastError());
    ::CloseHandle(handle);
    return error;
}

// Windows: a new file gets the folder's permissions, and links are left as they are (they need
// privileges to make).
TReplacedFileTraits TraitsOfRegularFile(const std::string&) { return {}; }

namespace {

// A path that is not UTF-8 gives what the conversion made of it: the system then refuses it.
std::wstring WideAsGiven(const std::string& path) {
    std::wstring wide;
    WideFromUtf8(path, wide);
    return wide;
}

}  // namespace

// 0 means created, empty and closed again; -1 means the name is taken; anything else is the
// system's error. CREATE_NEW tests and creates in one step, so of two processes that want the same
// name only one gets 0.
int CreateNewFile(const std::string& path, const TReplacedFileTraits&) {
    const HANDLE handle = ::CreateFileW(WideAsGiven(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return 0;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? -1 : static_cast<int>(error);
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy, so
// `source` has to lie on the destination's volume.
int RenameOver(const std::string& source, const std::string& destination) {
    return ::MoveFileExW(WideAsGiven(source).c_str(), WideAsGiven(destination).c_str(),
                         MOVEFILE_REPLACE_EXISTING)
               ? 0
               : static_cast<int>(::GetLastError());
}

void RemoveFile(const std::string& path) noexcept { ::DeleteFileW(WideAsGiven(path).c_str()); }

// The C library's remove, with the path's bytes as given.
void RemoveFileInSignalHandler(const char* path) noexcept { std::remove(path); }

// The system's own refusal of a name too long for it, 206, comes from the open itself.
int NameTooLong(const std::string&) { return 0; }

// Windows' named pipes are not files a target can name: no open waits.
void AbandonWaitsWhen(bool (*)()) {}

// Only the last part of the path can be a pattern: `levels\a*.dat` gives the folder `levels\` and
// a search, `c:*.dat` the folder `c:`. Without a wildcard there, the path comes back as it is,
// whether it exists or not. A pattern that matches nothing gives an empty list.
std::vector<std::string> FilesMatching(const std::string& path, bool& pattern) {
    const auto slash = path.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    pattern = path.find_first_of("*?", folder.size()) != std::string::npos;
    std::wstring wide;
    if (!pattern || !WideFromUtf8(path, wide)) return {path};
    std::vector<std::string> files;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            files.push_back(folder + Utf8FromWide(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The order in which the system finds names depends on the file system; sorting by bytes makes
    // it repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// `folder` has to end in a separator: `levels\` becomes `levels\*`, whereas `levels` would match
// names that begin with it in the current folder. Empty means the current folder. The names come
// back without the folder.
std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring wide;
    if (!WideFromUtf8(folder + "*", wide)) return names;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(Utf8FromWide(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform

}  // namespace vantris
