// The one way in which the full-screen part reports a condition it cannot go on from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screens/full_screen.h"

namespace tavrix {

// Shows "ERROR: " and the message in the work area, wrapped over as many rows as it needs and
// with typed directories as they were typed, with a note below it if there is one (what was
// done about the failure), waits for any key and plays the closing animation. Always ends
// the full-screen part with exit code 1 (at once when the keyboard's input has ended).
Flow FatalError(FullScreen& screen, std::string_view message, std::string_view note = {});

// Breaks `text` into lines of at most `width` cells at its spaces; a word wider than a line is
// broken between its characters (typed characters, console/typed_text.h).
std::vector<std::string> WrapText(std::string_view text, int width, bool utf8);

}  // namespace tavrix
