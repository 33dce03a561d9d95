#include "installer/console_out.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "support/fd.h"

namespace tavrix {

namespace {

void WriteLine(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  // Nothing sensible is left to report to when the descriptor itself fails.
  (void)WriteAll(fd, line.data(), line.size());
}

}  // namespace

void PrintLine(std::string_view text) {
  WriteLine(STDOUT_FILENO, text);
}

void PrintText(std::string_view text) {
  (void)WriteAll(STDOUT_FILENO, text.data(), text.size());
}

void PrintErrorLine(std::string_view text) {
  WriteLine(STDERR_FILENO, text);
}

void PrintReason(int error) {
  if (error != 0) PrintErrorLine("  " + std::string(std::strerror(error)));
}

}  // namespace tavrix
