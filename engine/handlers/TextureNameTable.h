#pragma once
// The texture name of each material of a run, by material number.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace vantris {

// Materials of an ordinary level; the table takes any number.
inline constexpr int MaxMaterials = 600;

class TTextureNameTable {
public:
    // The name of a material, empty for a number that never received one.
    const std::string& Name(std::int32_t materialNumber) const {
        static const std::string none;
        const auto found = Find(Names, materialNumber);
        return found != Names.end() && found->first == materialNumber ? found->second : none;
    }
    // Gives the material its name, replacing any earlier one; an empty name takes no entry.
    void Set(std::int32_t materialNumber, std::string name) {
        // A run's numbers mostly only grow: then the name goes at the end without a search.
        auto at =
            Names.empty() || Names.back().first < materialNumber ? Names.end() : Find(Names, materialNumber);
        if (at != Names.end() && at->first == materialNumber) at = Names.erase(at);
        if (materialNumber >= 0 && !name.empty()) Names.emplace(at, materialNumber, std::move(name));
    }

private:
    using TEntries = std::deque<std::pair<std::int32_t, std::string>>;

    // The entry of `materialNumber`, or where it would stand.
    template <typename TTable>
    static auto Find(TTable& names, std::int32_t materialNumber) -> decltype(names.begin()) {
        return std::lower_bound(names.begin(), names.end(), materialNumber,
                                [](const auto& entry, std::int32_t number) { return entry.first < number; });
    }

    // Sorted by material number. Numbers without a name, or with an empty one, take no entry, so
    // the table grows with the names the file holds rather than with its Material headers; a
    // deque, so it never holds twice its need.
    TEntries Names;
};

}  // namespace vantris
