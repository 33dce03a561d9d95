// SIGTERM, SIGHUP and SIGINT end the program the way the signal asks, but first remove the file
// being written, if any (so that no temporary is left beside its target), and give the terminal
// back when the full-screen part owns it. A run that removes what it made on a failure (an
// installation, a replace) only records them meanwhile and acts on them at its safe points.
#pragma once

#include <signal.h>

#include <array>

namespace tavrix {

// Puts one handler on the three signals for its lifetime and the earlier ones back at its end.
// A signal that the program was started to ignore (nohup) stays ignored.
class EndingSignalHandlers {
 public:
  EndingSignalHandlers(const EndingSignalHandlers&) = delete;
  EndingSignalHandlers& operator=(const EndingSignalHandlers&) = delete;

 protected:
  // blockOthers: one of the others arriving while the handler runs waits until it has ended.
  EndingSignalHandlers(void (*handler)(int), bool blockOthers);
  ~EndingSignalHandlers();

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> previous_{};
};

// The handlers that end the program at once. Create it before anything is written and before
// the output object sets raw mode, so that a signal always finds the handlers.
class EndingSignalGuard : public EndingSignalHandlers {
 public:
  EndingSignalGuard();
};

// For a run that cleans up after itself (an installation, a replace): while it lives, the three
// signals are only recorded (StopSignal), and the run acts on them at its safe points, then ends
// with EndBySignal. Its end puts the earlier handlers back; a signal recorded and not yet acted
// on stays recorded.
class DeferredEndingSignals : public EndingSignalHandlers {
 public:
  DeferredEndingSignals();
};

// Ends the program the way sig asks (its default action), after giving the terminal back if
// the full-screen part holds it.
[[noreturn]] void EndBySignal(int sig);

}  // namespace tavrix
