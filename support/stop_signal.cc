#include "support/stop_signal.h"

#include <signal.h>

namespace tavrix {

namespace {

volatile sig_atomic_t gStopSignal = 0;

}  // namespace

void RecordStopSignal(int sig) {
  if (gStopSignal == 0) gStopSignal = sig;
}

int StopSignal() {
  return gStopSignal;
}

}  // namespace tavrix
