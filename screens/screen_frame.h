// The common frame of the full-screen views: the title screen above the menu and the forms,
// the work area below it, and the closing animation.
//
// Rows of the 80 x 25 screen: 1-11 the header picture, 13 the title, 14 the copyright line,
// 13-24 the work area where menus, forms and messages appear, 23 the header's web-site line
// (the forms put their prompts there), 25 the header's bottom frame line.
#pragma once

#include "console/output.h"

namespace tavrix {

// Clears the screen and draws the header picture, the title and the copyright line.
void DrawHeader(TOutput& output);
// Blanks rows 13 to 24 (columns 1 to 79) in the attribute in effect.
void ClearWorkArea(TOutput& output);
// Two bars close in from the top and the bottom, meet on row 13 and shrink to its middle;
// then the screen is cleared in grey on black. Takes about half a second.
void WipeScreen(TOutput& output);

}  // namespace tavrix
