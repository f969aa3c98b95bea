#pragma once
// The texture name of each material of a run, by material number.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vantris {

// Materials of an ordinary level; the table takes any number.
inline constexpr int MaxMaterials = 600;

class TTextureNameTable {
public:
    // The name of a material, empty for a number that never received one.
    const std::string& Name(std::int32_t materialNumber) const {
        static const std::string none;
        const auto found = Names.find(materialNumber);
        return found != Names.end() ? found->second : none;
    }
    // Gives the material its name, replacing any earlier one; an empty name takes no entry.
    void Set(std::int32_t materialNumber, std::string name) {
        if (materialNumber < 0 || name.empty()) {
            Names.erase(materialNumber);
            return;
        }
        Names.insert_or_assign(materialNumber, std::move(name));
    }

private:
    // Hashed rather than sorted: a second Material List numbers its materials from 0 again, and
    // renaming each in a sorted table moved half of it per material. Numbers without a name take
    // no entry, so the table grows with the names the file holds, not with its Material headers.
    std::unordered_map<std::int32_t, std::string> Names;
};

}  // namespace vantris
