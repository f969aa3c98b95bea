#pragma once
// The OBJ and MTL files of one run, written under temporary names in their final folders and
// renamed into place only once the run has succeeded: an earlier OBJ and MTL stay untouched by a
// run that fails or is interrupted.
#include <string>

#include "Interruption.h"

namespace vantris::cli {

class TReplacedOutputs {
public:
    TReplacedOutputs(std::string objPath, std::string mtlPath);
    // Removes the temporary files of a run that did not commit.
    ~TReplacedOutputs();
    TReplacedOutputs(const TReplacedOutputs&) = delete;
    TReplacedOutputs& operator=(const TReplacedOutputs&) = delete;

    // Creates the empty temporary file for the OBJ or MTL path and returns its name; raises the
    // run's error naming `finalPath` when it cannot.
    std::string CreateTemporary(const std::string& finalPath);
    // The final name of `path`, which may be a temporary name; `path` itself when it is neither.
    std::string FinalPathOf(const std::string& path) const;
    // Renames the MTL file, then the OBJ file, into place, once both destinations can take them;
    // raises the run's error naming the final path that failed, with every temporary file removed
    // and the earlier files as they were.
    void Commit();
    void Discard();

private:
    struct TOutput {
        std::string FinalPath;    // as the user's target forms it
        std::string Destination;  // where it is renamed to: a symbolic link's file, else FinalPath
        std::string Temporary;    // empty until created
        TTemporaryFileRegistration Registration;
    };
    TOutput& OutputFor(const std::string& finalPath);
    void DiscardInSection();

    TOutput Obj;
    TOutput Mtl;
};

}  // namespace vantris::cli
