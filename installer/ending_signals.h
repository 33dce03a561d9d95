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

// For a run that cleans up after itself (an installation, a replace): while it lives, the three
// signals are only recorded (StopSignal), and the run acts on them at its safe points, then ends
// with EndBySignal. Its end puts the earlier handlers back; a signal recorded and not yet acted
// on stays recorded. A signal that the program was started to ignore stays ignored.
class DeferredEndingSignals {
 public:
  DeferredEndingSignals();
  ~DeferredEndingSignals();
  DeferredEndingSignals(const DeferredEndingSignals&) = delete;
  DeferredEndingSignals& operator=(const DeferredEndingSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> previous_{};
};

// Ends the program the way sig asks (its default action), after giving the terminal back if
// the full-screen part holds it.
[[noreturn]] void EndBySignal(int sig);

}  // namespace tavrix
