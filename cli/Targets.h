#pragma once
// Checks of a batch's targets made before anything is converted or created.
#include <string>

#include "CommandLine.h"

namespace vantris::cli {

// Why the batch is refused, empty when it is not: a target that names a directory, or two
// sources whose OBJ or MTL targets are one file, however they are spelled (links, "./", a
// symbolic link to a folder), or a target that is another source of the batch.
std::string RefusedTargets(const TSettings& settings);

}  // namespace vantris::cli
