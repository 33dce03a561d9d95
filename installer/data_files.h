// Writes the chosen directories into the package's data files: tavrix.dat in the system
// directory, mbases.dat and fbases.dat in the data directory, all patched in place.
#pragma once

#include <string>
#include <vector>

#include "installer/install_paths.h"

namespace tavrix {

// utf8Terminal is recorded in tavrix.dat for the package's own programs. Returns the path of
// every file that could not be updated (absent, not writable, a tavrix.dat shorter than one
// record, a failed read or write); the other files are still updated.
std::vector<std::string> UpdateDataFiles(const InstallPaths& paths, bool utf8Terminal);

}  // namespace tavrix
