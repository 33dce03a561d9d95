// The full-screen installer: from the code-page question through the title screen and the main
// menu to the documents, the directory form and the installation.
#pragma once

#include <optional>
#include <string>

namespace tavrix {

// Takes over the terminal (standard input and output) for the whole full-screen part and gives
// it back on every way out. Returns the program's exit code: 0 when the operator leaves the menu
// or an installation is complete, 1 after a fatal error or when the keyboard's input has ended,
// 130 after Ctrl-C. Refuses at once, with a message on standard error and exit code 1, when
// standard input or output is no terminal, TERM names none that can move the cursor, or the
// terminal is smaller than 80 x 24.
int MainMenu();

// Why the full-screen installer cannot run with the keyboard on inFd and the screen on outFd:
// the message for standard error, or nothing when it can. TERM unset, empty or "dumb" names a
// terminal that cannot move the cursor. A terminal that reports no size is
// taken as 80 x 25.
std::optional<std::string> TerminalRefusal(int inFd, int outFd);

}  // namespace tavrix
