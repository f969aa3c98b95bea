#pragma once
// The members of a mesh as a list, for comparing with a plain scan.
#include <cstdint>
#include <vector>

#include "handlers/MeshMembership.h"

namespace vantris::testing {

// A triangle of corners given as plain numbers, each within 0..65535 as the file's words are.
inline TSectorTriangle Triangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    return {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)};
}

inline std::vector<std::uint32_t> MembersOf(TMeshMembership& membership,
                                            const std::vector<TSectorTriangle>& triangles,
                                            std::uint64_t generation) {
    std::vector<std::uint32_t> members;
    membership.ForEachMember(triangles, generation,
                             [&](std::uint32_t position) { members.push_back(position); });
    return members;
}

}  // namespace vantris::testing
