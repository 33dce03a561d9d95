// The three console modes. Each writes whole lines to standard output and returns the
// program's exit code: 0 when its work was done, 1 when any of it failed.
#pragma once

#include <string>
#include <vector>

namespace tavrix {

// install extract <mask> [<dir>]: every entry whose name matches the mask, into the directory.
int ExtractMode(const std::string& mask, const std::string& directory);

// install replace <dir>: the nine programs and prompts.dat of an existing installation.
int ReplaceMode(const std::string& directory);

// install auto <root> [options]; args are the whole command line after the program name.
int AutoInstall(const std::vector<std::string>& args);

}  // namespace tavrix
