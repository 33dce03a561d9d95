// The number of a "|nn" colour code in screen texts.
#pragma once

#include <string_view>

namespace tavrix {

// The colour code (0 to 31) that the bytes after a "|" give (the two that follow, fewer at the
// end of the text), or -1 when the "|" is an ordinary character. "00" and two decimal digits
// from 01 to 31 are codes; so are one digit from 1 to 9 alone, with a space or a tab before it
// or a space or a zero byte after it, or with a "+" before it; "x" or "X" with a hexadecimal
// digit from 1 to F; and "%1". A zero byte ends the code.
int PipeCode(std::string_view digits);

}  // namespace tavrix
