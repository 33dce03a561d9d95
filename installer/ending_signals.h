// SIGTERM, SIGHUP and SIGINT end the program the way the signal asks, but first remove the file
// being written, if any (so that no temporary is left beside its target), and give the terminal
// back when the full-screen part owns it.
#pragma once

#include <signal.h>

#include <array>

namespace tavrix {

// Installs the handlers for its lifetime and puts the earlier ones back at its end. Create it
// before anything is written and before the output object sets raw mode, so that a signal
// always finds the handlers. A signal that the program was started to ignore (nohup) stays
// ignored.
class EndingSignalGuard {
 public:
  EndingSignalGuard();
  ~EndingSignalGuard();
  EndingSignalGuard(const EndingSignalGuard&) = delete;
  EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> previous_{};
};

}  // namespace tavrix
