// End-to-end screen tests of the full-screen installer: build/install runs without arguments on
// a pseudo-terminal, as in a terminal window; the test types keys on the keyboard side and sees
// the screen through the terminal emulator of testkit/screen.h, waiting for states
// rather than sleeping.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/screen.h"
#include "testkit/terminal_fds.h"

namespace tavrix::screentest {

// Keys as a terminal sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kBackspace = "\x08";
inline constexpr std::string_view kCtrlS = "\x13";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kShiftTab = "\x1b[Z";
inline constexpr std::string_view kAltR = "\x1br";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlL = "\x0c";
}  // namespace keys

// The terminal size the screen tests run at: TAVRIX_TEST_TERMINAL ("COLSxROWS"), else 80 x 25.
// CTest runs the screen tests at 80 x 24, 80 x 25 and a larger size; they read the screen in the
// picture's coordinates (Screen::UsePictureCoordinates), so that they hold at every size.
struct TerminalSize {
  int cols = 80;
  int rows = 25;
};
TerminalSize TestTerminal();

// Generous: the screens wait for nothing but the closing animation (about half a second).
inline constexpr int kStateTimeoutMs = 10000;

class InstallerSession {
 public:
  struct Options {
    std::string cwd;  // the package directory
    // The terminal's size as it reports it; 0 x 0 reports none (the installer then assumes
    // 80 x 25, which the emulator shows).
    int cols = TestTerminal().cols;
    int rows = TestTerminal().rows;
    Screen::Charset charset = Screen::Charset::kCp437;
    // The terminal is the installer's controlling terminal, so a hang-up sends it SIGHUP.
    bool controllingTerminal = true;
    bool stdinAtEnd = false;    // standard input at end of file (/dev/null) instead
    std::optional<uid_t> user;  // run as this user (the tests run as root)
    // TERM as the installer finds it; nothing leaves it unset. The emulator understands what
    // an xterm understands.
    std::optional<std::string> term = "xterm";
  };

  explicit InstallerSession(const Options& options);
  // The installer in the package directory `cwd`, on an 80 x 25 terminal.
  explicit InstallerSession(const std::string& cwd);
  // Kills the installer if it still runs.
  ~InstallerSession();
  InstallerSession(const InstallerSession&) = delete;
  InstallerSession& operator=(const InstallerSession&) = delete;

  const Screen& screen() const { return screen_; }
  // Every byte that the installer sent so far.
  const std::string& Received() const { return received_; }
  // The terminal mode before the installer started.
  const termios& InitialMode() const { return initialMode_; }
  // The terminal mode now.
  termios CurrentMode() const;
  // Sets the terminal mode, as a shell does while the installer is stopped.
  void SetMode(const termios& mode) const;

  void Type(std::string_view keys) const;
  // Feeds the installer's output to the screen until `done` holds; false when the time is up.
  bool WaitFor(const std::function<bool(const Screen&)>& done, int timeoutMs = kStateTimeoutMs);
  // Waits until `text` shows at (col, row).
  bool WaitForText(int col, int row, std::string_view text, int timeoutMs = kStateTimeoutMs);
  // Feeds what the installer sends until it has sent nothing for quietMs.
  void Settle(int quietMs = 200);
  // Feeds bytes to the emulator as if something else had written on the terminal (another
  // program, a message of the system).
  void Overwrite(std::string_view bytes) { screen_.Feed(bytes); }

  struct Ending {
    bool ended = false;
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it
  };
  // Waits for the installer to end, feeding its output to the end; kills it when the time is up.
  Ending WaitForEnd(int timeoutMs = kStateTimeoutMs);

  // The window takes a new size: the terminal tells the installer (SIGWINCH) and the emulator
  // follows.
  void Resize(int cols, int rows);
  // Closes the terminal's side: the terminal window goes away.
  void HangUp();
  void Signal(int sig) const;

 private:
  // Reads what is there within waitMs and feeds it; false when nothing came.
  bool FeedOnce(int waitMs);

  Pty pty_;
  Screen screen_;
  termios initialMode_{};
  std::string received_;
  pid_t pid_ = -1;
  std::optional<Ending> ending_;
};

// True when the terminal modes agree in everything a program changes for raw mode.
bool SameMode(const termios& a, const termios& b);

// One step of a key script: the keys typed, and the screen that they must lead to.
struct Step {
  std::string keys;
  std::function<bool(const Screen&)> shows;
  std::string what;  // named in a failure
};
// Types the steps one after the other, each once the screen of the step before has come.
// Fails at the first step whose screen does not come, with the screen as it stands.
::testing::AssertionResult RunSteps(InstallerSession& session, const std::vector<Step>& steps);

// Whether `text` stands on the screen from column col of row row on (both from 1).
bool Shows(const Screen& s, int col, int row, std::string_view text);

// What a person sees at the steps of the full-screen installer.
bool ShowsCodepageQuestion(const Screen& s);
// The main menu with item `selected` (1-4) in white on blue.
bool ShowsMenu(const Screen& s, int selected);
bool ShowsFormHeading(const Screen& s);

// The usual ways through the screens; each waits for the state it leads to and is false when
// that state did not come.
// Answers the code-page question once it shows and waits for the menu.
bool AnswerCodepage(InstallerSession& session, std::string_view answer);
// From the menu with "READ WHATS NEW" selected: up to "INSTALL TAVRIX BBS" and into the form.
bool OpenForm(InstallerSession& session);
// In the system directory field with the cursor behind "/tavrix/": types `path` in its place.
bool TypeSystemDir(InstallerSession& session, std::string_view path);

}  // namespace tavrix::screentest
