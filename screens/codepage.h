// The question asked before anything else is drawn: does the terminal show the screens' 8-bit
// characters as they are, or does it want UTF-8?
#pragma once

#include "screens/full_screen.h"

namespace tavrix {

// Shows a full block both ways and waits for the answer "1", "2" or "3" (an extended key counts
// by its scan code). "2" switches the output to UTF-8 and reads the keyboard's byte 127 as
// Backspace; "3" switches it to plain ASCII; "1" changes nothing. Ends the full-screen part
// when the keyboard's input has ended or on Ctrl-C.
Flow CodepageEvaluation(FullScreen& screen);

}  // namespace tavrix
