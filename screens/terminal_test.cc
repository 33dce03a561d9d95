// The full-screen installer on the terminals operators have: a change of the window's size on
// every screen, a window too small for a while, Ctrl-L, Ctrl-C, a terminal too small or none at
// all, and a UTF-8 character typed into a field.
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/screen_session.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using screentest::Shows;
using screentest::TerminalSize;
using testkit::TempDir;
namespace keys = screentest::keys;

// The test package with a whatsnew.txt of 40 lines, "line 1" to "line 40".
void WritePackage(const TempDir& dir) {
  testpkg::WritePackage(dir, testpkg::FullPackage());
  std::string text;
  for (int line = 1; line <= 40; ++line) text += "line " + std::to_string(line) + "\n";
  testkit::WriteFile(dir / "whatsnew.txt", text);
}

InstallerSession::Options At(const TempDir& dir, TerminalSize size,
                             Screen::Charset charset = Screen::Charset::kCp437) {
  InstallerSession::Options options;
  options.cwd = dir.path();
  options.cols = size.cols;
  options.rows = size.rows;
  options.charset = charset;
  return options;
}

// The size a window of the test's own size is changed to: each of the three runs of the suite
// takes another step of 80 x 25 -> 100 x 30 -> 80 x 24 -> 80 x 25.
TerminalSize NextSize(TerminalSize size) {
  if (size.rows == 25) return {100, 30};
  if (size.rows == 24) return {80, 25};
  return {80, 24};
}

bool AtQuestion(InstallerSession& s) {
  return s.WaitFor(screentest::ShowsCodepageQuestion);
}

bool InMenu(InstallerSession& s) {
  if (!screentest::AnswerCodepage(s, "1")) return false;
  s.Type(keys::kDown);
  return s.WaitFor([](const Screen& sc) { return screentest::ShowsMenu(sc, 3); });
}

bool InViewer(InstallerSession& s) {
  if (!screentest::AnswerCodepage(s, "1")) return false;
  s.Type(std::string(keys::kEnter) + std::string(keys::kPgDn));
  return s.WaitFor([](const Screen& sc) { return Shows(sc, 1, 11, "line 13 "); });
}

// The data directory in focus with the cursor inside it, after the system directory changed.
bool InForm(InstallerSession& s) {
  if (!screentest::AnswerCodepage(s, "1") || !screentest::OpenForm(s)) return false;
  s.Type("abc" + std::string(keys::kEnter) + std::string(keys::kLeft) + std::string(keys::kLeft));
  return s.WaitFor([](const Screen& sc) {
    return Shows(sc, 30, 16, "/tavrix/abc/data/ ") && sc.CursorX() == 45 && sc.CursorY() == 16;
  });
}

// The installation done: every progress line and the closing prompt.
bool Installed(InstallerSession& s, const TempDir& dir) {
  if (!screentest::AnswerCodepage(s, "1") || !screentest::OpenForm(s) ||
      !screentest::TypeSystemDir(s, dir / "bbs")) {
    return false;
  }
  s.Type(keys::kF2);
  return s.WaitFor([](const Screen& sc) {
    return Shows(sc, 23, 21, "Installation completed.  Press any key.");
  });
}

struct Place {
  const char* name;
  std::function<bool(InstallerSession&, const TempDir&)> reach;
};

const Place kPlaces[] = {
    {"code-page question", [](InstallerSession& s, const TempDir&) { return AtQuestion(s); }},
    {"menu", [](InstallerSession& s, const TempDir&) { return InMenu(s); }},
    {"viewer", [](InstallerSession& s, const TempDir&) { return InViewer(s); }},
    {"form", [](InstallerSession& s, const TempDir&) { return InForm(s); }},
    {"installation", Installed},
};

// The first line where two snapshots differ (its number and both versions).
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t line = 1;
  std::size_t start = 0;
  for (;;) {
    const std::size_t endA = a.find('\n', start);
    const std::size_t endB = b.find('\n', start);
    const std::string lineA = a.substr(start, endA == std::string::npos ? endA : endA - start);
    const std::string lineB = b.substr(start, endB == std::string::npos ? endB : endB - start);
    if (lineA != lineB) {
      return "line " + std::to_string(line) + ":\n" + lineA + "\n" + lineB + "\n";
    }
    if (endA == std::string::npos || endB == std::string::npos) return "";
    start = endA + 1;
    ++line;
  }
}

// Both screens alike, cell for cell with their colours and the cursor; false after the wait.
::testing::AssertionResult Alike(InstallerSession& resized, InstallerSession& fresh) {
  fresh.Settle();
  const std::string expected = fresh.screen().Snapshot();
  if (resized.WaitFor([&](const Screen& s) { return s.Snapshot() == expected; })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "after the change of size:\n"
                                       << resized.screen().Dump() << "started at that size:\n"
                                       << fresh.screen().Dump() << "first difference, "
                                       << FirstDifference(resized.screen().Snapshot(), expected);
}

// A change of the window's size repaints the screen that shows, with all it holds, exactly as
// the same screen looks when the installer was started at the new size.
TEST(TerminalScreens, ChangeOfSizeOnEveryScreen) {
  const TerminalSize from = screentest::TestTerminal();
  const TerminalSize to = NextSize(from);
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    TempDir dir;
    TempDir freshDir;
    WritePackage(dir);
    WritePackage(freshDir);
    InstallerSession session(At(dir, from));
    ASSERT_TRUE(place.reach(session, dir)) << session.screen().Dump();
    session.Resize(to.cols, to.rows);
    InstallerSession fresh(At(freshDir, to));
    ASSERT_TRUE(place.reach(fresh, freshDir)) << fresh.screen().Dump();
    EXPECT_TRUE(Alike(session, fresh));
  }
}

// Below 80 x 24 a notice replaces the picture; the screen goes on taking keys, and a large
// enough window shows it as it is by then.
TEST(TerminalScreens, WindowTooSmallForAWhile) {
  const TerminalSize size = screentest::TestTerminal();
  TempDir dir;
  TempDir freshDir;
  InstallerSession session(At(dir, size));
  ASSERT_TRUE(InMenu(session)) << session.screen().Dump();
  session.Resize(79, 30);
  ASSERT_TRUE(session.WaitFor([](const Screen& s) {
    return s.Dump().starts_with("Please enlarge the window to at least 80x24 (it is 79x30)\n");
  })) << session.screen().Dump();
  session.Type(keys::kDown);
  session.Settle();
  EXPECT_EQ(session.screen().Dump(),
            "Please enlarge the window to at least 80x24 (it is 79x30)\n" + std::string(29, '\n'))
      << "nothing but the notice";
  session.Resize(size.cols, size.rows);

  InstallerSession fresh(At(freshDir, size));
  ASSERT_TRUE(InMenu(fresh));
  fresh.Type(keys::kDown);
  ASSERT_TRUE(fresh.WaitFor([](const Screen& s) { return screentest::ShowsMenu(s, 4); }));
  EXPECT_TRUE(Alike(session, fresh));
}

// A change of size while the installation writes its files is drawn while it runs: at 60 x 20
// the notice and nothing else, and back at the test's size the installation's screen as it is
// by then.
TEST(TerminalScreens, ChangeOfSizeWhileInstalling) {
  const TerminalSize size = screentest::TestTerminal();
  TempDir dir;
  // A file large enough that writing it takes a while.
  testpkg::WritePackage(dir,
                        testpkg::FullPackage().Add("big.dat", "DATA", testkit::Pattern(64 << 20)));
  InstallerSession session(At(dir, size));
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  ASSERT_TRUE(screentest::TypeSystemDir(session, dir / "bbs")) << session.screen().Dump();
  session.Type(keys::kF2);
  // The data files' step writes the large file.
  ASSERT_TRUE(session.WaitForText(27, 15, "Installing data files")) << session.screen().Dump();
  const std::size_t resizedAt = session.Received().size();
  session.Resize(60, 20);
  const std::string notice = "Please enlarge the window to at least 80x24 (it is 60x20)";
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    return s.Dump() == notice.substr(0, 60) + "\n" + std::string(19, '\n');
  })) << session.screen().Dump();
  // Drawn while the file was written, not when the next step drew its progress line.
  const std::string sent = session.Received().substr(resizedAt);
  EXPECT_LT(sent.find("Please enlarge"), sent.find("Installing display files"));
  session.Resize(size.cols, size.rows);
  EXPECT_TRUE(session.WaitForText(23, 21, "Installation completed.  Press any key."))
      << session.screen().Dump();
  EXPECT_TRUE(Shows(session.screen(), 27, 13, "Creating directories"));
  EXPECT_TRUE(Shows(session.screen(), 27, 15, "Installing data files"));
}

// Stopped by a signal that cannot be caught (SIGSTOP) while a shell put the terminal back into
// line mode and wrote on it: on SIGCONT the installer takes raw mode again and paints its
// screen anew, which goes on taking keys.
TEST(TerminalScreens, ContinuedAfterAStopFromOutside) {
  TempDir dir;
  WritePackage(dir);
  InstallerSession session(At(dir, screentest::TestTerminal()));
  ASSERT_TRUE(InForm(session)) << session.screen().Dump();
  session.Settle();
  const std::string before = session.screen().Snapshot();
  session.Signal(SIGSTOP);
  session.Settle();
  session.SetMode(session.InitialMode());
  session.Overwrite("\x1b[1;1H\x1b[2J$ jobs\r\n[1]+  Stopped  install\r\n$ fg\r\n");
  session.Signal(SIGCONT);
  EXPECT_TRUE(session.WaitFor([&](const Screen& s) { return s.Snapshot() == before; }))
      << session.screen().Dump();
  EXPECT_FALSE(screentest::SameMode(session.CurrentMode(), session.InitialMode()))
      << "raw mode again";
  session.Type(keys::kDown);
  EXPECT_TRUE(session.WaitFor([](const Screen& s) { return s.CursorY() == 17; }))
      << session.screen().Dump();
}

// Ctrl-L paints the whole screen anew over whatever else was written on the terminal.
TEST(TerminalScreens, CtrlLRepaints) {
  TempDir dir;
  WritePackage(dir);
  InstallerSession session(At(dir, screentest::TestTerminal()));
  ASSERT_TRUE(InForm(session)) << session.screen().Dump();
  session.Settle();
  const std::string before = session.screen().Snapshot();
  session.Overwrite("\x1b[1;1H\x1b[2Jwall: the system goes down for maintenance\r\n");
  ASSERT_NE(session.screen().Snapshot(), before);
  session.Type(keys::kCtrlL);
  EXPECT_TRUE(session.WaitFor([&](const Screen& s) { return s.Snapshot() == before; }))
      << session.screen().Dump();
}

// Ctrl-C leaves every screen before the installation as Esc leaves the menu: the closing
// animation, a blank screen, the terminal given back, exit code 130.
TEST(TerminalScreens, CtrlCLeaves) {
  for (const Place& place : kPlaces) {
    if (std::string_view(place.name) == "installation") continue;
    SCOPED_TRACE(place.name);
    TempDir dir;
    WritePackage(dir);
    InstallerSession session(At(dir, screentest::TestTerminal()));
    ASSERT_TRUE(place.reach(session, dir)) << session.screen().Dump();
    session.Type(keys::kCtrlC);
    const auto ending = session.WaitForEnd();
    EXPECT_EQ(ending.exitCode, 130);
    EXPECT_NE(session.Received().find("\xFA---\xFA"), std::string::npos) << "the animation";
    EXPECT_EQ(session.screen().Dump().find_first_not_of('\n'), std::string::npos)
        << session.screen().Dump();
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
    EXPECT_FALSE(testkit::Exists(dir / "bbs"));
  }
}

// After the installation Ctrl-C is one more key: the run goes on to the closing page and ends
// with exit code 0.
TEST(TerminalScreens, CtrlCAfterTheInstallationIsAKey) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession session(At(dir, screentest::TestTerminal()));
  ASSERT_TRUE(Installed(session, dir)) << session.screen().Dump();
  session.Type(keys::kCtrlC);
  ASSERT_TRUE(session.WaitForText(1, 13, "Press any key to close")) << session.screen().Dump();
  session.Type(keys::kCtrlC);
  EXPECT_EQ(session.WaitForEnd().exitCode, 0);
}

// Keys typed while the installation runs, Ctrl-C among them, answer none of its questions: the
// operator sees that it completed, and then the closing page.
TEST(TerminalScreens, KeysTypedDuringTheInstallationAnswerNothing) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession session(At(dir, screentest::TestTerminal()));
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  ASSERT_TRUE(screentest::TypeSystemDir(session, dir / "bbs")) << session.screen().Dump();
  session.Type(std::string(keys::kF2) + std::string(keys::kCtrlC) + "x" +
               std::string(keys::kEnter));
  ASSERT_TRUE(session.WaitForText(23, 21, "Installation completed.  Press any key."))
      << session.screen().Dump();
  session.Settle();
  ASSERT_TRUE(Shows(session.screen(), 23, 21, "Installation completed.  Press any key."))
      << session.screen().Dump();
  session.Type("y");
  ASSERT_TRUE(session.WaitForText(1, 13, "Press any key to close")) << session.screen().Dump();
  session.Type(keys::kEnter);
  EXPECT_EQ(session.WaitForEnd().exitCode, 0);
}

// A terminal smaller than 80 x 24 is refused before it is touched: the message, exit code 1,
// no byte of the screens and the terminal's mode unchanged.
TEST(TerminalScreens, TerminalTooSmallAtStart) {
  for (const TerminalSize size : {TerminalSize{79, 30}, TerminalSize{120, 23}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    TempDir dir;
    InstallerSession session(At(dir, size));
    const auto ending = session.WaitForEnd();
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_EQ(session.Received(),
              "The full-screen installer needs a terminal of at least 80x24 (this one is " +
                  std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                  "). Enlarge it, or use: install auto <root>\r\n");
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
  }
}

// A terminal that cannot move the cursor (TERM dumb, empty or unset) is refused as no terminal
// is, before it is touched.
TEST(TerminalScreens, TerminalThatCannotMoveTheCursor) {
  const std::optional<std::string> terms[] = {"dumb", "", std::nullopt};
  for (const std::optional<std::string>& term : terms) {
    SCOPED_TRACE(term ? "TERM=" + *term : "TERM unset");
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    InstallerSession::Options options = At(dir, screentest::TestTerminal());
    options.term = term;
    InstallerSession session(options);
    const auto ending = session.WaitForEnd();
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_EQ(session.Received(),
              "The full-screen installer needs a terminal that can move the cursor (TERM=" +
                  term.value_or("") +
                  "). For scripts, use: install auto <root> [overwrite] [msgs=DIR] [data=DIR] "
                  "[theme=DIR]\r\n");
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
  }
}

// Without a terminal on standard input or output the installer says so and ends at once.
TEST(TerminalScreens, NoTerminal) {
  const std::string message =
      "The full-screen installer needs a terminal. For scripts, use: install auto <root> "
      "[overwrite] [msgs=DIR] [data=DIR] [theme=DIR]\n";
  struct Case {
    const char* name;
    std::string command;  // $0 is the installer
  };
  const Case cases[] = {
      {"output to a file", "exec \"$0\" > out.txt"},
      {"input from a pipe", "echo | \"$0\" > out.txt"},
      {"input from /dev/null", "exec \"$0\" < /dev/null > out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    testkit::RunOptions options;
    options.argv = {"/bin/sh", "-c", c.command, testkit::InstallProgram()};
    options.cwd = dir.path();
    // A guard against a hang, far beyond the moment the refusal takes.
    options.timeoutSeconds = 20;
    const testkit::RunResult result = testkit::Run(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(testkit::ReadFile(dir / "out.txt"), "");
  }
}

// In UTF-8 mode a character typed as two bytes is one cell and one step of the cursor, and
// Backspace and Del take it whole; the directory gets the bytes typed.
TEST(TerminalScreens, Utf8CharacterTypedAndDeleted) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession session(At(dir, screentest::TestTerminal(), Screen::Charset::kUtf8));
  ASSERT_TRUE(screentest::AnswerCodepage(session, "2")) << session.screen().Dump();
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  const std::string root = dir / "bbs";
  const auto width = static_cast<int>(root.size());
  ASSERT_LE(width + 2, 40) << "the field shows 40 characters";
  const std::string eAcute = "\xC3\xA9";
  const char eAcuteCell = '\x82';  // as the emulator reads it back in code page 437
  // The field's text and the cursor's place in it, in characters.
  auto field = [](const std::string& text, int cursor) {
    return [text, cursor](const Screen& s) {
      return s.Text(30, 15, static_cast<int>(text.size()) + 1) == text + " " &&
             s.CursorX() == 30 + cursor;
    };
  };
  ASSERT_TRUE(screentest::RunSteps(
      session, {
                   {std::string(8, '\b') + root + eAcute + "x",
                    field(root + eAcuteCell + "x", width + 2), "typed: one cell"},
                   {std::string(keys::kLeft) + std::string(keys::kLeft),
                    field(root + eAcuteCell + "x", width), "two steps left"},
                   {std::string(keys::kDel), field(root + "x", width), "Del takes it whole"},
                   {eAcute + std::string(keys::kRight), field(root + eAcuteCell + "x", width + 2),
                    "typed again"},
                   {std::string(keys::kBackspace), field(root + eAcuteCell, width + 1),
                    "Backspace takes the x"},
                   {std::string(keys::kBackspace), field(root, width), "Backspace takes it whole"},
                   {eAcute + std::string(keys::kDown),
                    [&](const Screen& s) {
                      return s.Text(30, 15, width + 3) == root + eAcuteCell + "/ " &&
                             s.Text(30, 16, width + 8) == root + eAcuteCell + "/data/ ";
                    },
                    "left: the system directory and the data directory that followed it show it "
                    "in one cell"},
                   {std::string(keys::kUp), field(root + eAcuteCell + "/", width + 2),
                    "back in the system directory"},
                   {std::string(keys::kF2),
                    [](const Screen& s) {
                      return Shows(s, 23, 21, "Installation completed.  Press any key.");
                    },
                    "installed"},
               }));
  struct stat st {};
  EXPECT_EQ(::stat((root + eAcute + "/tavrix.dat").c_str(), &st), 0);
  const std::string config = testkit::ReadFile(root + eAcute + "/tavrix.dat");
  ASSERT_EQ(config.size(), layout::config::kRecordSize);
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kSystemDir), root + eAcute + "/");
}

}  // namespace
}  // namespace tavrix
