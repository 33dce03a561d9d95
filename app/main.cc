/*
 * Passes the arguments after the program's name to RunCommandLine and exits with its result.
 */
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  // Skips argv[0]; with no arguments the list is empty, which opens the main menu.
  std::vector<std::string> args(argv + 1, argv + argc);
  return tavrix::RunCommandLine(args);
}
