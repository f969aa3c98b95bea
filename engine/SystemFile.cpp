/*
 * Opens a file and queries its status through one descriptor, which the caller then has to close.
 */
#include "SystemFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "RunError.h"

namespace vantris {

int OpenWithStatus(const std::string& path, int flags, struct stat& info) {
    const int handle = ::open(path.c_str(), flags, 0666);
    if (handle < 0) RaiseSystemError(errno, path);
    if (::fstat(handle, &info) != 0) {
        // close may overwrite errno, so it is saved first.
        const int error = errno;
        ::close(handle);
        RaiseSystemError(error);
    }
    return handle;
}

}  // namespace vantris
