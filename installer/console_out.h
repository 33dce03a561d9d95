// Lines on standard output for the console modes. Written straight to descriptor 1 so that
// a line announcing a file is on the screen while the file is being written.
#pragma once

#include <string_view>

namespace tavrix {

// The text and a line feed.
void PrintLine(std::string_view text = {});
// The text without a line end; completed later by PrintLine.
void PrintText(std::string_view text);
// The text and a line feed on standard error, where a failure goes.
void PrintErrorLine(std::string_view text);

}  // namespace tavrix
