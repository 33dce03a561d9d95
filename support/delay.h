// The pauses of the screens' drawing effects.
#pragma once

namespace tavrix {

// Waits the given milliseconds; a signal may end the wait early.
void Delay(int milliseconds);

}  // namespace tavrix
