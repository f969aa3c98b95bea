#pragma once
// Which file a path or an open handle stands for, whatever link or spelling led to it.
#include <cstdint>
#include <string>

struct stat;

namespace vantris {

struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool Known = false;

    bool SameFileAs(const TFileIdentity& other) const {
        return Known && other.Known && Device == other.Device && Inode == other.Inode;
    }
};

TFileIdentity IdentityOfPath(const std::string& path);
TFileIdentity IdentityOfStatus(const struct stat& info);
TFileIdentity IdentityOfHandle(int handle);

}  // namespace vantris
