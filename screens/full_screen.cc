#include "screens/full_screen.h"

namespace tavrix {

namespace {

// The next key, after any Ctrl-L and Ctrl-Z; nothing once the input has ended.
std::optional<Key> ReadOneKey(FullScreen& screen) {
  for (;;) {
    const Key key = screen.Input.ReadNamedKey();
    switch (key.Name) {
      case KeyName::kNone:
        return std::nullopt;
      case KeyName::kCtrlL:
        screen.Output.Redraw();
        break;
      case KeyName::kCtrlZ:
        // The terminal's own suspend key, which raw mode hands over as a byte.
        screen.Output.Suspend();
        break;
      default:
        return key;
    }
  }
}

}  // namespace

std::optional<Key> NextKey(FullScreen& screen) {
  const std::optional<Key> key = ReadOneKey(screen);
  if (key && key->Name == KeyName::kCtrlC) {
    screen.Interrupted = true;
    return std::nullopt;
  }
  return key;
}

bool WaitForAnyKey(FullScreen& screen) {
  return ReadOneKey(screen).has_value();
}

void DropTypedAhead(FullScreen& screen) {
  if (screen.Input.DiscardTypedAhead(KeyName::kCtrlZ)) screen.Output.Suspend();
}

int KeysEndedCode(const FullScreen& screen) {
  return screen.Interrupted ? kExitInterrupted : kExitInputEnded;
}

}  // namespace tavrix
