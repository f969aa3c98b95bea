#include "RunError.h"

#include <cerrno>
#include <sys/stat.h>

namespace vantris {

namespace {

std::string ParentDirectory(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string MessageForErrno(int systemError) {
    switch (systemError) {
        case ENOENT: return "File not found";
        case ENOTDIR: return "Invalid filename";
        case EMFILE:
        case ENFILE: return "Too many open files";
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return "File access denied";
        default: return "I/O error " + std::to_string(systemError);
    }
}

void RaiseSystemError(int systemError, const std::string& path) {
    if (systemError == ENOENT && !path.empty() && !IsDirectory(ParentDirectory(path)))
        throw TRunError("Invalid filename", systemError, path);
    throw TRunError(MessageForErrno(systemError), systemError, path);
}

void RaiseAccessDenied(const std::string& path) { throw TRunError("File access denied", EACCES, path); }
void RaiseReadBeyondEnd() { throw TRunError("Read beyond end of file", ErrorReadBeyondEnd); }
void RaiseSeekTooFar() { throw TRunError("I/O error 131", ErrorSeekTooFar); }
void RaiseRangeCheck() { throw TRunError("Range check error"); }
void RaiseInvalidFloat() { throw TRunError("Invalid floating point operation"); }

}  // namespace vantris
