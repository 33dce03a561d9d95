#include "installer/ending_signals.h"

#include <unistd.h>

#include "console/output.h"
#include "support/replace_file.h"
#include "support/stop_signal.h"

namespace tavrix {

namespace {

// Only async-signal-safe calls: the temporary's removal, the output object's restore, then the
// signal again with its default action, so that the program ends the way the signal asks.
void CleanUpAndEnd(int sig) {
  RemovePendingTemporary();
  TOutput::RestoreTerminalFromSignal();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(sig, &standard, nullptr);
  raise(sig);
}

}  // namespace

EndingSignalHandlers::EndingSignalHandlers(void (*handler)(int), bool blockOthers) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (blockOthers) {
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
}

EndingSignalHandlers::~EndingSignalHandlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

EndingSignalGuard::EndingSignalGuard() : EndingSignalHandlers(CleanUpAndEnd, true) {}

// Without SA_RESTART: a wait that the signal interrupts returns, so the run gets to its next
// safe point soon.
DeferredEndingSignals::DeferredEndingSignals() : EndingSignalHandlers(RecordStopSignal, false) {}

void EndBySignal(int sig) {
  TOutput::RestoreTerminalFromSignal();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(sig, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // A signal whose default action does not end the program.
  _exit(128 + sig);
}

}  // namespace tavrix
