// What the screens of the full-screen installer share for the whole run, and how they read
// keys and tell their callers that the run is over.
#pragma once

#include <optional>

#include "archive/reader.h"
#include "console/input.h"
#include "console/key.h"
#include "console/output.h"
#include "installer/install_paths.h"

namespace tavrix {

// The full-screen part's shared state: the terminal objects, which the main menu owns, the
// directories that the form fills and the installation reads, and whether the operator pressed
// Ctrl-C. Map is where the package's groups lie, from the check made when INSTALL was chosen;
// the form judges the free space by it.
struct FullScreen {
  TOutput& Output;
  TInput& Input;
  InstallPaths Paths{};
  ArchiveMap Map{};
  bool Interrupted = false;
};

// Drops the keys typed so far (a question asked after a long step is answered only by a key
// pressed once it is asked); a Ctrl-Z among them still suspends.
void DropTypedAhead(FullScreen& screen);

// Waits for the next key; Ctrl-L repaints the screen and Ctrl-Z suspends (TOutput::Suspend);
// neither is handed on. Nothing once the keyboard's input has ended (the terminal hung up, standard
// input at its end): no key will ever come; nothing too after Ctrl-C, which sets
// screen.Interrupted: the operator leaves.
std::optional<Key> NextKey(FullScreen& screen);

// Waits for any key, Ctrl-C included (the installation's own waits); Ctrl-L repaints and Ctrl-Z
// suspends. False once the keyboard's input has ended.
bool WaitForAnyKey(FullScreen& screen);

// Exit codes of the full-screen part.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFatal = 1;          // after a fatal error
inline constexpr int kExitInputEnded = 1;     // the keyboard went away under a screen
inline constexpr int kExitInterrupted = 130;  // Ctrl-C, as a shell counts SIGINT

// The exit code once NextKey gave nothing: Ctrl-C or the input's end.
int KeysEndedCode(const FullScreen& screen);

// What a screen that can end the full-screen part tells its caller: go on, or the part is over
// and the program ends with `ExitCode` once the terminal objects have been freed. Callers hand
// an ending up unchanged, so the objects are freed on the way out by their owner.
struct [[nodiscard]] Flow {
  std::optional<int> ExitCode;

  static Flow GoOn() { return {}; }
  static Flow End(int code) { return {code}; }
  bool Ended() const { return ExitCode.has_value(); }
};

}  // namespace tavrix
