// Lines of the console modes. Written straight to the descriptors so that a line announcing a
// file is on the screen while the file is being written. Progress goes to standard output;
// refusals and failures to standard error, so that a script that keeps standard output still
// shows them.
#pragma once

#include <string_view>

namespace tavrix {

// The text and a line feed, on standard output.
void PrintLine(std::string_view text = {});
// The text without a line end, on standard output; completed later by PrintLine.
void PrintText(std::string_view text);
// The text and a line feed, on standard error.
void PrintErrorLine(std::string_view text);
// The system's reason for errno value `error`, on standard error below a failure's line and
// indented by two spaces; nothing for 0.
void PrintReason(int error);

}  // namespace tavrix
