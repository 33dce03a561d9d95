#include "screens/fatal_error.h"

#include <string>

#include "screens/screen_frame.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kLightRed = 12;
constexpr std::uint8_t kGrey = 7;

}  // namespace

Flow FatalError(FullScreen& screen, std::string_view message, std::string_view note) {
  TOutput& out = screen.Output;
  // A key pressed while the installation ran must not take the error away unread.
  screen.Input.DiscardTypedAhead();
  ClearWorkArea(out);
  const std::string text = "ERROR: " + std::string(message);
  // Centred within columns 11 to 70; a longer text keeps its first 60 characters.
  out.WriteAt(11, 15, kLightRed, PadCenter(text, 60, ' '));
  if (!note.empty()) out.WriteAt(11, 17, kGrey, PadCenter(note, 60, ' '));
  out.WriteAt(19, 19, kGrey, "An error has occured.  Press any key to exit");
  if (!WaitForAnyKey(screen)) return Flow::End(kExitInputEnded);
  WipeScreen(out);
  return Flow::End(kExitFatal);
}

}  // namespace tavrix
