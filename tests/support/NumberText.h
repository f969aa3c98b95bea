#pragma once
// The engine's number text as strings, for comparing with expected texts.
#include <cstdint>
#include <string>

#include "output/obj/NumberFormat.h"

namespace vantris::testing {

inline std::string Fixed5Text(float value) {
    char buffer[MaxFixed5Length + Fixed5Slack];
    return std::string(buffer, FormatFixed5(value, buffer));
}

inline std::string Int32Text(std::int32_t value) {
    char buffer[MaxInt32Length];
    return std::string(buffer, FormatInt32(value, buffer));
}

}  // namespace vantris::testing
