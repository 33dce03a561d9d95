// The program body: reads the command line once and takes exactly one path.
#pragma once

#include <string>
#include <vector>

namespace tavrix {

// args are the arguments after the program name. Returns the exit code.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace tavrix
