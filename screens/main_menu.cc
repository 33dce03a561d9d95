#include "screens/main_menu.h"

#include <array>
#include <string_view>

#include "console/input.h"
#include "console/output.h"
#include "screens/codepage.h"
#include "screens/directory_form.h"
#include "screens/full_screen.h"
#include "screens/run_install.h"
#include "screens/screen_frame.h"
#include "screens/text_viewer.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kGrey = 7;
constexpr std::uint8_t kWhiteOnBlue = 31;

constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyEsc = 27;
constexpr std::uint8_t kKeyUp = 72;
constexpr std::uint8_t kKeyDown = 80;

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
  if (Flow flow = CodepageEvaluation(screen); flow.Ended()) return *flow.exitCode;
  DrawHeader(out);

  int selected = kWhatsNew;
  for (;;) {
    DrawItems(out, selected);
    const std::optional<Key> key = NextKey(screen.Input);
    if (!key) return kExitInputEnded;
    if (key->extended) {
      if (key->code == kKeyUp && selected > kInstall) --selected;
      if (key->code == kKeyDown && selected < kAbort) ++selected;
      continue;
    }
    if (key->code == kKeyEsc || (key->code == kKeyEnter && selected == kAbort)) break;
    if (key->code != kKeyEnter) continue;

    Flow flow;
    switch (selected) {
      case kInstall:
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
    if (flow.Ended()) return *flow.exitCode;
    DrawHeader(out);
  }
  WipeScreen(out);
  return kExitDone;
}

}  // namespace

int MainMenu() {
  TInput input;
  // The handlers that give the terminal back on a signal are in place since the program began.
  TOutput output(true);
  FullScreen screen{output, input};
  return RunMenu(screen);
}

}  // namespace tavrix
