// A full-screen reader for the package's plain-text documents: 13 lines at a time under the
// header, with the file name, a percentage and a ten-cell bar on the bottom row.
#pragma once

#include <string>

#include "screens/full_screen.h"

namespace tavrix {

// Lines shown at once; a page move is one line less, so one line of the old page stays.
inline constexpr int kViewerRows = 13;

// Shows the file (looked for in the working directory when the name has no directory) until the
// operator presses Esc. No byte of it acts on the terminal: control bytes show as the pictures
// code page 437 gives them (as "?" outside UTF-8 mode), and in UTF-8 mode a file that is UTF-8
// shows its characters. A file that cannot be read gets a line saying so in the work area, until
// a key is pressed. The caller redraws the screen afterwards.
Flow ViewTextFile(FullScreen& screen, const std::string& name);

// The first line shown, kept within 1 to count - 12 (1 for a file that fits on one page).
int ClampTop(int top, int count);
// How far down the page starting at `top` lies: top / (count - 12) as a whole percentage,
// halves rounded to the even neighbour; 100 for a file that fits on one page.
int ViewerPercentage(int top, int count);

}  // namespace tavrix
