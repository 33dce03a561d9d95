// The full-screen installer as a person meets it: the code-page question, the title screen and
// the menu, and every way out of them (the menu's own, signals, a terminal that goes away).
#include <signal.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "testkit/files.h"
#include "testkit/screen_session.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using screentest::ShowsMenu;
using screentest::Step;
namespace keys = screentest::keys;

constexpr char kBlock = '\xDB';

InstallerSession::Options In(const testkit::TempDir& dir,
                             Screen::Charset charset = Screen::Charset::kCp437) {
  InstallerSession::Options options;
  options.cwd = dir.path();
  options.charset = charset;
  return options;
}

bool BlankRow(const Screen& s, int row) {
  return s.Text(row) == std::string(80, ' ');
}

// Goes from the menu through the form with the system directory `root` to the end of the
// installation and the program.
::testing::AssertionResult InstallInto(InstallerSession& session, const std::string& root) {
  if (!screentest::OpenForm(session) || !screentest::TypeSystemDir(session, root)) {
    return ::testing::AssertionFailure() << "no form:\n" << session.screen().Dump();
  }
  auto result = screentest::RunSteps(
      session, {
                   {std::string(keys::kF2),
                    [](const Screen& s) {
                      return s.Text(23, 21, 39) == "Installation completed.  Press any key.";
                    },
                    "installation completed"},
                   {std::string(keys::kEnter),
                    [](const Screen& s) { return s.Text(1, 13, 22) == "Press any key to close"; },
                    "closing page"},
               });
  if (!result) return result;
  session.Type(keys::kEnter);
  const auto ending = session.WaitForEnd();
  if (ending.exitCode != 0) {
    return ::testing::AssertionFailure()
           << "exit code " << ending.exitCode << ", signal " << ending.signal;
  }
  return ::testing::AssertionSuccess();
}

// The question shows a full block as one byte and as UTF-8; the answer decides how the screens
// reach the terminal (code page 437, UTF-8, or plain ASCII after "3") and what the
// configuration records. Other keys are ignored, and an extended key counts by its scan code
// (Alt+N is "1", Alt+M is "2").
TEST(MainMenuScreens, CodepageAnswers) {
  struct Case {
    const char* name;
    std::string answer;
    bool utf8;
    bool ascii;
  };
  const Case cases[] = {
      {"1", "1", false, false},         {"2", "2", true, false},         {"3", "3", false, true},
      {"Alt+N", "\x1bn", false, false}, {"Alt+M", "\x1bm", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    InstallerSession session(In(dir, c.utf8 ? Screen::Charset::kUtf8 : Screen::Charset::kCp437));
    ASSERT_TRUE(session.WaitFor(screentest::ShowsCodepageQuestion)) << session.screen().Dump();

    const Screen& s = session.screen();
    EXPECT_EQ(s.Text(1), " Tavrix BBS Installation > Codepage Evaluation" + std::string(34, ' '));
    EXPECT_EQ(s.Attrs(1, 1, 80), std::vector<std::uint8_t>(80, 31));
    EXPECT_EQ(s.Text(1, 3, 59), "Which line below shows a solid \"block\" character correctly?");
    EXPECT_EQ(s.Text(1, 8, 34), "(3) Neither line is showing blocks");
    // Each line ends after its block: a carriage return, or a cursor move where the picture
    // does not begin in the terminal's first column.
    for (const std::string line : {"(1) Block: \xDB", "(2) Block: \xE2\x96\x88"}) {
      const std::size_t at = session.Received().find(line);
      ASSERT_NE(at, std::string::npos) << line;
      EXPECT_NE(std::string("\r\x1b").find(session.Received().at(at + line.size())),
                std::string::npos)
          << line;
    }
    // An 8-bit terminal shows the block on line (1) only. (The emulator drops the rest of the
    // screen after the stray byte in UTF-8; the tmux test looks at a UTF-8 terminal.)
    if (!c.utf8) {
      EXPECT_EQ(s.Text(1, 5, 12), "(1) Block: \xDB");
      EXPECT_EQ(s.Text(1, 6, 14), "(2) Block: \xE2\x96\x88");
    }

    const std::size_t asked = session.Received().size();
    session.Type("40a" + std::string(keys::kEnter) + c.answer);
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return ShowsMenu(s, 2); })) << s.Dump();
    const std::string header = session.Received().substr(asked);
    EXPECT_EQ(header.find("\xE2\x96\x88") != std::string::npos, c.utf8);
    EXPECT_EQ(header.find(kBlock) != std::string::npos, !c.utf8 && !c.ascii);
    EXPECT_EQ(s.Char(9, 3), c.ascii ? '#' : static_cast<std::uint8_t>(kBlock));
    if (c.ascii) {
      EXPECT_EQ(s.Text(1, 25, 79), "+" + std::string(77, '-') + "+");
    }

    ASSERT_TRUE(InstallInto(session, dir / "bbs"));
    if (c.ascii) {
      const std::string after = session.Received().substr(asked);
      EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](char b) { return b & 0x80; }))
          << "no byte above 127 after the answer";
    }
    const std::string config = testkit::ReadFile(dir / "bbs/tavrix.dat");
    ASSERT_EQ(config.size(), layout::config::kRecordSize);
    EXPECT_EQ(config[layout::config::kUtf8Terminal], c.utf8 ? 1 : 0);
  }
}

// The title screen: the header picture, the title and the copyright line, and the menu on
// "READ WHATS NEW".
TEST(MainMenuScreens, TitleScreen) {
  testkit::TempDir dir;
  InstallerSession session(In(dir));
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
  const Screen& s = session.screen();
  EXPECT_EQ(s.Text(1, 13, 15), std::string(15, ' '));
  EXPECT_EQ(s.Text(16, 13, 65),
            "Tavrix BBS Installation Utility Version 1.12 A47" + std::string(17, ' '));
  EXPECT_EQ(s.Attrs(16, 13, 48), std::vector<std::uint8_t>(48, 7));
  // 34 characters centred in 79 columns: 22 spaces to the left.
  EXPECT_EQ(s.Text(1, 14, 56), std::string(22, ' ') + "Copyright (C) 2026 Tavrix Software");
  // The bottom frame line: 79 columns in dark grey, column 80 untouched.
  EXPECT_EQ(s.Text(25), "\xC0" + std::string(77, '\xC4') + "\xD9 ");
  EXPECT_EQ(s.Attrs(1, 25, 79), std::vector<std::uint8_t>(79, 8));
  EXPECT_NE(s.Text(23).find("www.tavrix.example"), std::string::npos);
  for (int row : {12, 15, 16, 21, 22, 24}) EXPECT_TRUE(BlankRow(s, row)) << row;
}

// Up and Down move the selection without wrapping; other keys only redraw the menu. Esc and
// "ABORT INSTALLATION" both leave through the closing animation to a cleared screen, with the
// terminal given back.
TEST(MainMenuScreens, MovementAndLeaving) {
  const std::string down(keys::kDown), up(keys::kUp);
  auto menu = [](int selected) {
    return [selected](const Screen& s) { return ShowsMenu(s, selected); };
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string leave;
  };
  const Case cases[] = {
      {"Esc",
       {{down + down + down + up, menu(3), "no wrap at the bottom"},
        {up + up + up + up + down, menu(2), "no wrap at the top"},
        {"x" + std::string(keys::kRight) + std::string(keys::kPgDn) + down, menu(3),
         "other keys ignored"}},
       std::string(keys::kEsc)},
      {"ABORT INSTALLATION", {{down + down, menu(4), "last item"}}, std::string(keys::kEnter)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    InstallerSession session(In(dir));
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
    ASSERT_TRUE(screentest::RunSteps(session, c.steps));
    session.Type(c.leave);
    const auto ending = session.WaitForEnd();
    EXPECT_EQ(ending.exitCode, 0);
    // The last frame of the animation: five characters in the middle of row 13.
    EXPECT_NE(session.Received().find(std::string(37, ' ') + "\xFA---\xFA" + std::string(38, ' ')),
              std::string::npos);
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(BlankRow(session.screen(), row)) << row;
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
  }
}

// A signal that ends the program gives the terminal back first.
TEST(MainMenuScreens, SignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    testkit::TempDir dir;
    InstallerSession session(In(dir));
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
    EXPECT_FALSE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
    session.Signal(sig);
    const auto ending = session.WaitForEnd();
    EXPECT_EQ(ending.signal, sig);
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
  }
}

// Closing the terminal window hangs up the installer's controlling terminal: it ends at once.
TEST(MainMenuScreens, HangUpEndsTheProgram) {
  testkit::TempDir dir;
  InstallerSession session(In(dir));
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
  session.HangUp();
  const auto ending = session.WaitForEnd();
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.signal, SIGHUP);
}

// Standard input at its end: the question cannot be answered, so the program gives the
// terminal back and ends with exit code 1.
TEST(MainMenuScreens, InputAtEndOfFile) {
  testkit::TempDir dir;
  auto options = In(dir);
  options.stdinAtEnd = true;
  InstallerSession session(options);
  const auto ending = session.WaitForEnd();
  EXPECT_EQ(ending.exitCode, 1);
  EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
}

}  // namespace
}  // namespace tavrix
