#include "screens/main_menu.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "console/colours.h"
#include "console/input.h"
#include "console/output.h"
#include "screens/codepage.h"
#include "screens/directory_form.h"
#include "screens/full_screen.h"
#include "screens/run_install.h"
#include "screens/screen_frame.h"
#include "screens/text_viewer.h"
#include "support/fd.h"
#include "support/strings.h"

namespace tavrix {

namespace {

enum Item { kInstall = 1, kWhatsNew = 2, kUpgrade = 3, kAbort = 4 };

constexpr std::array<std::string_view, 4> kItems{
    "     %  INSTALL TAVRIX BBS     ",
    "     %  READ WHATS NEW         ",
    "     %  UPGRADE INFORMATION    ",
    "     %  ABORT INSTALLATION     ",
};

void DrawItems(TOutput& out, int selected) {
  for (int item = kInstall; item <= kAbort; ++item) {
    out.WriteAt(25, 16 + item, item == selected ? kWhiteOnBlue : kGrey,
                kItems[static_cast<std::size_t>(item - 1)]);
  }
}

// The menu loop. Returns the program's exit code once the full-screen part is over; the caller
// frees the terminal objects.
int RunMenu(FullScreen& screen) {
  TOutput& out = screen.Output;
  if (Flow flow = CodepageEvaluation(screen); flow.Ended()) return *flow.ExitCode;
  DrawHeader(out);

  int selected = kWhatsNew;
  for (;;) {
    DrawItems(out, selected);
    const std::optional<Key> key = NextKey(screen);
    if (!key) return KeysEndedCode(screen);
    if (key->Name == KeyName::kUp && selected > kInstall) --selected;
    if (key->Name == KeyName::kDown && selected < kAbort) ++selected;
    if (key->Name == KeyName::kEsc || (key->Name == KeyName::kEnter && selected == kAbort)) break;
    if (key->Name != KeyName::kEnter) continue;

    Flow flow;
    switch (selected) {
      case kInstall:
        // A missing or damaged package is told before the operator fills in the form.
        flow = PrepareInstall(screen, screen.Map);
        if (flow.Ended()) return *flow.ExitCode;
        switch (DirectoryForm(screen)) {
          case FormOutcome::kBegin:
            return RunInstall(screen);
          case FormOutcome::kQuit:
            break;
          case FormOutcome::kInputEnded:
            return kExitInputEnded;
        }
        break;
      case kWhatsNew:
        flow = ViewTextFile(screen, "whatsnew.txt");
        break;
      case kUpgrade:
        flow = ViewTextFile(screen, "upgrade.txt");
        break;
    }
    if (flow.Ended()) return *flow.ExitCode;
    DrawHeader(out);
  }
  WipeScreen(out);
  return kExitDone;
}

}  // namespace

std::optional<std::string> TerminalRefusal(int inFd, int outFd) {
  static constexpr std::string_view kScriptsHint =
      ". For scripts, use: install auto <root> [overwrite] [msgs=DIR] [data=DIR] [theme=DIR]";
  if (!::isatty(inFd) || !::isatty(outFd)) {
    return "The full-screen installer needs a terminal" + std::string(kScriptsHint);
  }
  // A terminal that announces no cursor movement would show the screens as a stream of escape
  // sequences.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    return "The full-screen installer needs a terminal that can move the cursor (TERM=" +
           std::string(term == nullptr ? "" : term) + ")" + std::string(kScriptsHint);
  }
  const std::optional<WindowSize> size = QueryWindowSize(outFd);
  if (size && (size->Cols < TOutput::kMinCols || size->Rows < TOutput::kMinRows)) {
    return "The full-screen installer needs a terminal of at least " +
           IntToText(TOutput::kMinCols) + "x" + IntToText(TOutput::kMinRows) + " (this one is " +
           IntToText(size->Cols) + "x" + IntToText(size->Rows) +
           "). Enlarge it, or use: install auto <root>";
  }
  return std::nullopt;
}

int MainMenu() {
  // Before the terminal is touched: a script or a tiny window gets a reason, not a hang.
  if (const std::optional<std::string> refusal = TerminalRefusal(STDIN_FILENO, STDOUT_FILENO)) {
    const std::string line = *refusal + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
    return 1;
  }
  TInput input;
  // The handlers that give the terminal back on a signal are in place since the program began.
  TOutput output(true);
  // A change of the window's size while a screen waits for a key repaints it at once.
  input.WakeOn(output.ResizeWakeFd(), [&output] { output.CheckWindow(); });
  FullScreen screen{output, input};
  const int code = RunMenu(screen);
  // Ctrl-C on any screen leaves as Esc leaves the menu.
  if (screen.Interrupted) {
    WipeScreen(output);
    return kExitInterrupted;
  }
  return code;
}

}  // namespace tavrix
