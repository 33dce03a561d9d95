// The full-screen installer: from the code-page question through the title screen and the main
// menu to the documents, the directory form and the installation.
#pragma once

namespace tavrix {

// Takes over the terminal (standard input and output) for the whole full-screen part and gives
// it back on every way out. Returns the program's exit code: 0 when the operator leaves the menu
// or an installation is complete, 1 after a fatal error or when the keyboard's input has ended.
int MainMenu();

}  // namespace tavrix
