// Writes the chosen directories into the package's data files: tavrix.dat in the system
// directory, mbases.dat and fbases.dat in the data directory. Each file is read whole, patched
// in memory and written back as a new file that replaces it (FileReplacement), with every byte
// outside the patched fields as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/install_paths.h"

namespace tavrix {

// utf8Terminal is recorded in tavrix.dat for the package's own programs. Returns the path of
// every file that could not be updated (absent, not writable, a symbolic link or anything else
// than a regular file, a tavrix.dat shorter than one record, a failed read or write); such a
// file keeps what it held, and the other files are still updated. With reasons, it receives
// the system's reason for each of those paths, in the same order (0 for a file cut short or
// anything else the system gave no reason for).
std::vector<std::string> UpdateDataFiles(const InstallPaths& paths, bool utf8Terminal,
                                         std::vector<int>* reasons = nullptr);

// The directories that UpdateDataFiles records for the file bases of fbases.dat in the data
// directory, for each base whose name is one plain level (not empty, no "/", not "." or "..")
// and whose directory fits the field, in record order; none when the file cannot be read.
std::vector<std::string> FileBaseDirectories(const InstallPaths& paths);

// The data directory that tavrix.dat in the system directory records, for replace mode, which
// only looks: the file is read through a symbolic link, and one that the process may not write
// will do. Nothing when it cannot be read or holds fewer bytes than replace mode reads
// (layout::config::kReplaceReadSize), or when the directory's length passes its field.
std::optional<std::string> RecordedDataDirectory(const std::string& systemDir);

}  // namespace tavrix
