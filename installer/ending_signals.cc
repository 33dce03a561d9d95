#include "installer/terminal_signals.h"

#include "console/output.h"

namespace tavrix {

namespace {

// Only async-signal-safe calls: the output object's restore, then the signal again with its
// default action, so that the program ends the way the signal asks.
void GiveBackAndEnd(int sig) {
  TOutput::RestoreTerminalFromSignal();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(sig, &standard, nullptr);
  raise(sig);
}

}  // namespace

TerminalSignalGuard::TerminalSignalGuard() {
  struct sigaction handler {};
  handler.sa_handler = GiveBackAndEnd;
  sigemptyset(&handler.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    // A signal that the program was started to ignore (nohup) stays ignored.
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &handler, nullptr);
  }
}

TerminalSignalGuard::~TerminalSignalGuard() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

}  // namespace tavrix
