#pragma once
// Which file a path or an open handle stands for, whatever link or spelling led to it: the device
// and inode on POSIX, the volume serial number and file index on Windows.
#include <cstdint>

namespace vantris {

struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool Known = false;

    bool SameFileAs(const TFileIdentity& other) const {
        return Known && other.Known && Device == other.Device && Inode == other.Inode;
    }
};

}  // namespace vantris
