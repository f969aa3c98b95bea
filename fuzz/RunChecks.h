#pragma once
// What every run must show, whatever its source: it ends with one of the run's messages, and the
// OBJ and MTL files it leaves are made of whole lines, the OBJ file of the forms the writer knows.
// Shared by the fuzz target and the sweep tests.
#include <string>
#include <string_view>

#include "ProgramIdentity.h"
#include "RunError.h"

namespace vantris::fuzz {

// The structured reading names damage in its own words, with the byte where it lies.
inline bool IsDamageMessage(std::string_view message) {
    for (std::string_view damage : {"not a RenderWare world: ", "cut short: ", "damaged: "})
        if (message.starts_with(damage) && message.find(" byte") != std::string_view::npos) return true;
    return false;
}

// glTF's refusal of a value it has no number for, naming sector and vertex.
inline bool IsNotFiniteMessage(std::string_view message) {
    return message.starts_with("sector ") &&
           message.ends_with(" is not a finite number, which glTF cannot hold");
}

inline bool IsRunMessage(std::string_view message) {
    if (IsDamageMessage(message) || IsNotFiniteMessage(message)) return true;
    for (std::string_view fixed :
         {"File not found", "Invalid filename", "Too many open files", "File access denied",
          "Read beyond end of file", "Invalid floating point operation", "Range check error"})
        if (message == fixed) return true;
    constexpr std::string_view IoError = "I/O error ";
    if (!message.starts_with(IoError) || message.size() == IoError.size()) return false;
    const std::string_view number = message.substr(IoError.size());
    if (number.front() == '0') return false;
    for (char digit : number)
        if (digit < '0' || digit > '9') return false;
    return true;
}

// A run's message whose kind says what it says: a fixed message is its kind's own, damage is told
// as damage, a value glTF cannot hold as unsupported; only the command line refuses a target.
inline bool IsRunError(const TRunError& error) {
    const std::string_view message = error.what();
    if (!IsRunMessage(message)) return false;
    switch (error.Kind()) {
        case TRunErrorKind::Damaged:
            return IsDamageMessage(message);
        case TRunErrorKind::Unsupported:
            return IsNotFiniteMessage(message);
        case TRunErrorKind::Refused:
            return false;
        default:
            return message == RunErrorMessage(error.Kind(), error.ErrorNumber());
    }
}

// Empty when `obj` is the header block naming the library `mtlName` (its bare name) followed by
// whole lines of the known forms; otherwise what is wrong. No byte of the source ever reaches the OBJ file,
// so nothing a source holds can excuse another line.
inline std::string ObjTextFault(std::string_view obj, std::string_view mtlName) {
    const std::string header = std::string("# Model created using ") + ProgramTitle + " by " + AuthorName +
                               "\r\n# " + AuthorWebAddress + "\r\n\r\nmtllib " + std::string(mtlName) +
                               "\r\n";
    if (!obj.starts_with(header)) return "OBJ file without its header block";
    std::string_view rest = obj.substr(header.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) return "OBJ file ends inside a line";
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        if (line.empty() || line.starts_with("# ") || line.starts_with("v ") || line.starts_with("vt ") ||
            line.starts_with("vn ") || line.starts_with("s ") || line.starts_with("g Object_") ||
            line.starts_with("usemtl texture") || line.starts_with("f "))
            continue;
        return "OBJ line of no known form: " + std::string(line.substr(0, 80));
    }
    return {};
}

// Every MTL entry ends with a blank line, so a file holding any entry ends with two line ends.
// The command line's own look (`levelLook`) also keeps every texture name on its map_Kd line:
// each line is then of a form the writer knows, whatever bytes the names hold.
inline std::string MtlTextFault(std::string_view mtl, bool levelLook = false) {
    if (!mtl.empty() && (!mtl.starts_with("newmtl texture") || !mtl.ends_with("\r\n\r\n")))
        return "MTL file that is not whole entries";
    for (std::string_view rest = mtl; levelLook && !rest.empty();) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        if (line.find_first_of("\r\n") != std::string_view::npos) return "MTL line holding a line break";
        bool known = line.empty();
        for (std::string_view form :
             {"newmtl texture", "Ka 0 0 0", "Kd ", "Ks 0 0 0", "d ", "illum 1", "map_Kd "})
            known = known || line.starts_with(form);
        if (!known) return "MTL line of no known form: " + std::string(line.substr(0, 80));
    }
    return {};
}

}  // namespace vantris::fuzz
