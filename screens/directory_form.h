// The form on which the operator chooses where the interactive installation puts the package:
// the system, data, theme, message base and logs directories, and the buttons F2 (begin) and
// ESC (quit). Changing the system directory moves the other four along where they lie in it.
#pragma once

#include <string>
#include <string_view>

#include "screens/full_screen.h"

namespace tavrix {

enum class FormOutcome { kBegin, kQuit, kInputEnded };

// Shows the form with the default directories (under "/tavrix/") and lets the operator edit
// them. Begin is refused on the form, with the reason in a line above the prompt and the focus
// in the field to correct, while the installation could not make its directories (one exists,
// cannot be made, is too long for the data files, or two of them coincide; an existing system
// directory that another installation is working on is refused with that reason) or the
// package's files would not fit on a file system (screen.Map tells their sizes). On begin
// screen.Paths holds the directories in their absolute form; on quit it holds them as typed.
// Either way the five that always lie under the system directory are filled in.
FormOutcome DirectoryForm(FullScreen& screen);

// The path with "/" added unless it already ends in one; "" becomes "/".
std::string EndWithSlash(std::string_view path);

// The path with the first occurrence of oldSystemDir replaced by newSystemDir, or unchanged
// when oldSystemDir does not occur in it.
std::string RebasePath(std::string_view path, std::string_view oldSystemDir,
                       std::string_view newSystemDir);

}  // namespace tavrix
