// SIGWINCH, the terminal window's change of size, as the full-screen part sees it: the handler
// only notes the change and writes one byte to a pipe, so that a wait for keys wakes up; the
// output object repaints in ordinary code when it next looks (TOutput::CheckWindow).
#pragma once

#include <signal.h>

#include "support/fd.h"

namespace tavrix {

// Installs the handler for its lifetime and puts the earlier one back at its end. One lives at
// a time.
class ResizeSignal {
 public:
  ResizeSignal();
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // Readable after a change of size until Take; -1 when the pipe could not be made.
  int WakeFd() const { return reader_.get(); }

  // True when the window changed size since the last call; empties the pipe.
  bool Take();

 private:
  UniqueFd reader_;
  UniqueFd writer_;
  struct sigaction previous_ {};
};

}  // namespace tavrix
