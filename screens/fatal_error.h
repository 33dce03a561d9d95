// The one way in which the full-screen part reports a condition it cannot go on from.
#pragma once

#include <string_view>

#include "screens/full_screen.h"

namespace tavrix {

// Shows "ERROR: " and the message in the work area, with a note below it if there is one (what
// was done about the failure), waits for any key and plays the closing animation. Always ends
// the full-screen part with exit code 1 (at once when the keyboard's input has ended).
Flow FatalError(FullScreen& screen, std::string_view message, std::string_view note = {});

}  // namespace tavrix
