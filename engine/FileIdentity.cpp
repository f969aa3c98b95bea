/*
 * Turns the device and inode numbers that stat and fstat report into a comparable value; a failed
 * call yields an identity that is not Known, so it matches nothing.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

namespace vantris {

TFileIdentity IdentityOfStatus(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

TFileIdentity IdentityOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return IdentityOfStatus(info);
}

TFileIdentity IdentityOfHandle(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) return {};
    return IdentityOfStatus(info);
}

}  // namespace vantris
