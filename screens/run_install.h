// The interactive installation: the directory tree, the six file groups, the theme's settings
// file and the data files, each step with a progress line in the work area, then the closing
// page that tells how to start the BBS.
#pragma once

#include <string>
#include <string_view>

#include "archive/reader.h"
#include "screens/full_screen.h"

namespace tavrix {

// Installs into the directories of screen.Paths, which the directory form has checked and made
// absolute, and shows the closing page. Returns the exit code of the program: 0 after the
// closing page, 1 after a fatal error (an archive that cannot be read, too little disk space, a
// directory that cannot be made after all, a file that cannot be written or updated) or when
// the keyboard's input has ended. After a failure once the first directory is being made, what
// the run made is removed and the error screen says so; SIGTERM, SIGINT and SIGHUP in that part
// remove it too, then end the program as they ask.
int RunInstall(FullScreen& screen);

// The directory as the operator can type it into a shell: in single quotes when it holds a
// space or another character that the shell would read otherwise.
std::string ShellWord(std::string_view directory);

// A progress line: a check mark in brackets, the step's text and three dots, with colour codes.
std::string ProgressLine(std::string_view text);

// Checks the archive's structure before anything is made. The check fills map, which tells the
// group steps where their entries lie.
Flow PrepareInstall(FullScreen& screen, ArchiveMap& map);

}  // namespace tavrix
