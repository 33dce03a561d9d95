#include "screens/full_screen.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlL = 12;
constexpr std::uint8_t kCtrlZ = 26;

// The next key as the keyboard gives it, after any Ctrl-L; nothing once the input has ended.
std::optional<Key> ReadOneKey(FullScreen& screen) {
  for (;;) {
    const std::uint8_t first = screen.Input.ReadKey();
    if (first == kCtrlL) {
      screen.Output.Redraw();
      continue;
    }
    // The terminal's own suspend key, which raw mode hands over as a byte.
    if (first == kCtrlZ) {
      screen.Output.Suspend();
      continue;
    }
    if (first != 0) return Key{first, false};
    // An extended key has its scan code queued behind the 0. A 0 alone is a sequence that gave
    // no key, or a NUL byte: taking the next key as a scan code would turn "<" into F2.
    if (!screen.Input.KeyQueued()) {
      if (!screen.Input.Alive()) return std::nullopt;
      continue;
    }
    const std::uint8_t code = screen.Input.ReadKey();
    // Once the input has ended ReadKey hands out 0 at once; no extended key has code 0.
    if (code == 0 && !screen.Input.Alive()) return std::nullopt;
    return Key{code, true};
  }
}

}  // namespace

std::optional<Key> NextKey(FullScreen& screen) {
  const std::optional<Key> key = ReadOneKey(screen);
  if (key && !key->extended && key->code == kCtrlC) {
    screen.Interrupted = true;
    return std::nullopt;
  }
  return key;
}

bool WaitForAnyKey(FullScreen& screen) {
  return ReadOneKey(screen).has_value();
}

void DropTypedAhead(FullScreen& screen) {
  if (screen.Input.DiscardTypedAhead(kCtrlZ)) screen.Output.Suspend();
}

int KeysEndedCode(const FullScreen& screen) {
  return screen.Interrupted ? kExitInterrupted : kExitInputEnded;
}

}  // namespace tavrix
