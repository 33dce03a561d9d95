// While the full-screen part owns the terminal, SIGTERM, SIGHUP and SIGINT give the terminal
// back before they end the program.
#pragma once

#include <signal.h>

#include <array>

namespace tavrix {

// Installs the handlers for its lifetime and puts the earlier ones back at its end. Create it
// before the output object, so that the handlers outlive the terminal's raw mode.
class TerminalSignalGuard {
 public:
  TerminalSignalGuard();
  ~TerminalSignalGuard();
  TerminalSignalGuard(const TerminalSignalGuard&) = delete;
  TerminalSignalGuard& operator=(const TerminalSignalGuard&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> previous_{};
};

}  // namespace tavrix
