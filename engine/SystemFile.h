#pragma once
// Opening a file for a run: the failures of open and of the status query both end the run.
#include <string>
#include <sys/stat.h>

namespace vantris {

// Opens `path` with `flags` (and mode 0666 when creating) and fills `info`; raises the run's error
// on failure, with nothing left open.
int OpenWithStatus(const std::string& path, int flags, struct stat& info);

}  // namespace vantris
