// The signals that concern the terminal window, as the full-screen part sees them: SIGWINCH (the
// window changed size), SIGTSTP (a stop asked from outside: the shell's Ctrl-Z is a key in raw
// mode, `kill -TSTP` is this signal) and SIGCONT (the process goes on after a stop). The
// handlers only note the signal and write one byte to a pipe, so that a wait for keys wakes
// up; the output object acts in ordinary code when it next looks (TOutput::CheckWindow).
#pragma once

#include <signal.h>

#include "support/fd.h"

namespace tavrix {

// Installs the handlers for its lifetime and puts the earlier ones back at its end. One lives
// at a time.
class ResizeSignal {
 public:
  ResizeSignal();
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // Readable after any of the signals until Take; -1 when the pipe could not be made.
  int WakeFd() const { return reader_.get(); }

  // True when the window changed size since the last call; empties the pipe.
  bool Take();
  // True when a stop was asked since the last call.
  bool TakeStop();
  // True when the process went on after a stop since the last call.
  bool TakeContinued();

 private:
  UniqueFd reader_;
  UniqueFd writer_;
  struct sigaction previous_ {};
  struct sigaction previousStop_ {};
  struct sigaction previousContinue_ {};
};

}  // namespace tavrix
