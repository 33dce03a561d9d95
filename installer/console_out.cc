#include "installer/console_out.h"

#include <unistd.h>

#include <string>

#include "support/fd.h"

namespace tavrix {

void PrintLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  // Nothing sensible is left to report to when standard output itself fails.
  (void)WriteAll(STDOUT_FILENO, line.data(), line.size());
}

void PrintText(std::string_view text) {
  (void)WriteAll(STDOUT_FILENO, text.data(), text.size());
}

void PrintErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  (void)WriteAll(STDERR_FILENO, line.data(), line.size());
}

}  // namespace tavrix
