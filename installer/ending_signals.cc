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

void Record(int sig) {
  RecordStopSignal(sig);
}

}  // namespace

EndingSignalGuard::EndingSignalGuard() {
  struct sigaction handler {};
  handler.sa_handler = CleanUpAndEnd;
  // One of the others arriving meanwhile waits until the first has ended the program.
  sigemptyset(&handler.sa_mask);
  for (int sig : kSignals) sigaddset(&handler.sa_mask, sig);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &handler, nullptr);
  }
}

EndingSignalGuard::~EndingSignalGuard() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

DeferredEndingSignals::DeferredEndingSignals() {
  struct sigaction handler {};
  handler.sa_handler = Record;
  sigemptyset(&handler.sa_mask);
  // Without SA_RESTART: a wait that the signal interrupts returns, so the run gets to its next
  // safe point soon.
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &handler, nullptr);
  }
}

DeferredEndingSignals::~DeferredEndingSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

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
