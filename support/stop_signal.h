// A signal that asks the program to stop (SIGTERM, SIGINT, SIGHUP), recorded by a handler while
// a run acts on it only where it can clean up after itself: the run looks at it at its safe
// points, and long writes look at it between their pieces.
#pragma once

#include <functional>

namespace tavrix {

// Async-signal-safe: for the handler.
void RecordStopSignal(int sig);
// The signal recorded, or 0.
int StopSignal();

// Work that waits for the safe points of a run, in ordinary code: the full-screen part redraws
// a window that changed size there. Long writes run it between their pieces. One lives at a
// time; its end removes the work.
class SafePointWork {
 public:
  explicit SafePointWork(std::function<void()> work);
  ~SafePointWork();
  SafePointWork(const SafePointWork&) = delete;
  SafePointWork& operator=(const SafePointWork&) = delete;
};

// Runs the work of the living SafePointWork, if any.
void RunSafePointWork();

}  // namespace tavrix
