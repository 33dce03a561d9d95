/*
 * Holds the first recorded stop signal and the single safe-point work that a SafePointWork
 * installs and RunSafePointWork calls.
 */
#include "support/stop_signal.h"

#include <signal.h>

#include <utility>

namespace tavrix {

namespace {

volatile sig_atomic_t gStopSignal = 0;
std::function<void()> gSafePointWork;

}  // namespace

void RecordStopSignal(int sig) {
  // A later signal leaves the first one in place.
  if (gStopSignal == 0) gStopSignal = sig;
}

int StopSignal() {
  return gStopSignal;
}

SafePointWork::SafePointWork(std::function<void()> work) {
  gSafePointWork = std::move(work);
}

SafePointWork::~SafePointWork() {
  gSafePointWork = nullptr;
}

void RunSafePointWork() {
  if (gSafePointWork) gSafePointWork();
}

}  // namespace tavrix
