// A signal that asks the program to stop (SIGTERM, SIGINT, SIGHUP), recorded by a handler while
// a run acts on it only where it can clean up after itself: the run looks at it at its safe
// points, and long writes look at it between their pieces.
#pragma once

namespace tavrix {

// Async-signal-safe: for the handler.
void RecordStopSignal(int sig);
// The signal recorded, or 0.
int StopSignal();

}  // namespace tavrix
