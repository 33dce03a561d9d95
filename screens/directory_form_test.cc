#include "screens/directory_form.h"

#include <array>

#include <gtest/gtest.h>

#include "testkit/screen_session.h"
#include "testkit/testkit.h"

namespace tavrix {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using screentest::Step;
namespace keys = screentest::keys;

TEST(DirectoryForm, EndWithSlash) {
  EXPECT_EQ(EndWithSlash(""), "/");
  EXPECT_EQ(EndWithSlash("/bbs"), "/bbs/");
  EXPECT_EQ(EndWithSlash("/bbs/"), "/bbs/");
  EXPECT_EQ(EndWithSlash("c:\\bbs\\"), "c:\\bbs\\/");  // only "/" counts
}

TEST(DirectoryForm, RebasePath) {
  struct Case {
    const char* path;
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {"/tavrix/data/", "/tavrix/", "/bbs/", "/bbs/data/"},
      {"/d/", "/tavrix/", "/bbs/", "/d/"},                   // not inside: unchanged
      {"/x/tavrix/y/", "/tavrix/", "/bbs/", "/x/bbs/y/"},    // wherever it occurs
      {"/tavrix/tavrix/", "/tavrix/", "/b/", "/b/tavrix/"},  // the first occurrence only
      {"/data/", "/", "/srv/bbs/", "/srv/bbs/data/"},
      {"/tavrix/data/", "/tavrix/", "", "data/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RebasePath(c.path, c.from, c.to), c.expected) << c.path << " " << c.from;
  }
}

std::string Keys(std::initializer_list<std::string_view> parts) {
  std::string keys;
  for (auto part : parts) keys += part;
  return keys;
}

std::string Backspaces(int count) {
  return std::string(static_cast<std::size_t>(count), keys::kBackspace[0]);
}

using Values = std::array<std::string, 5>;
const Values kDefaults = {"/tavrix/", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/",
                          "/tavrix/logs/"};

// The form with the focus on stop `focus` (1-5 the fields from the system directory down, 6 the
// F2 button, 7 the ESC button) and these five values. The field being edited is white on blue
// with the cursor in it; the others are white.
std::function<bool(const Screen&)> Form(int focus, Values values) {
  return [=](const Screen& s) {
    if (!screentest::ShowsFormHeading(s)) return false;
    for (int stop = 1; stop <= 5; ++stop) {
      std::string shown = values[static_cast<std::size_t>(stop - 1)];
      shown.resize(40, ' ');
      const int row = 14 + stop;
      if (s.Text(30, row, 40) != shown) return false;
      if (s.Attrs(30, row, 40) != std::vector<std::uint8_t>(40, stop == focus ? 31 : 15)) {
        return false;
      }
    }
    const bool f2Lit = s.Attrs(26, 23, 2) == std::vector<std::uint8_t>(2, 31);
    const bool escLit = s.Attrs(51, 23, 3) == std::vector<std::uint8_t>(3, 31);
    if (f2Lit != (focus == 6) || escLit != (focus == 7)) return false;
    return focus > 5 || s.CursorY() == 14 + focus;
  };
}

std::function<bool(const Screen&)> Menu(int selected) {
  return [selected](const Screen& s) { return screentest::ShowsMenu(s, selected); };
}

// The labels, the prompt and the defaults of a freshly opened form.
TEST(DirectoryForm, Layout) {
  testkit::TempDir dir;
  InstallerSession session(dir.path());
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  ASSERT_TRUE(session.WaitFor(Form(1, kDefaults))) << session.screen().Dump();
  const Screen& s = session.screen();
  EXPECT_EQ(s.Attrs(13, 13, 55), std::vector<std::uint8_t>(55, 11));
  EXPECT_EQ(s.Text(13, 15, 16), "System Directory");
  EXPECT_EQ(s.Text(15, 16, 14), "Data Directory");
  EXPECT_EQ(s.Text(14, 17, 15), "Theme Directory");
  EXPECT_EQ(s.Text(11, 18, 18), "Msg Base Directory");
  EXPECT_EQ(s.Text(15, 19, 14), "Logs Directory");
  EXPECT_EQ(s.Text(19, 23, 44), "Press [F2] to begin install or [ESC] to Quit");
  std::vector<std::uint8_t> prompt(44, 7);
  for (int col : {25, 28, 29, 50, 54, 55}) prompt[static_cast<std::size_t>(col - 19)] = 8;
  for (int col : {26, 27, 51, 52, 53}) prompt[static_cast<std::size_t>(col - 19)] = 15;
  EXPECT_EQ(s.Attrs(19, 23, 44), prompt);
  EXPECT_EQ(s.CursorX(), 38);  // behind "/tavrix/"
}

// Key scripts through the form, each from a freshly opened form.
TEST(DirectoryForm, KeyScripts) {
  const std::string_view enter = keys::kEnter, down = keys::kDown, up = keys::kUp;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a new system directory moves the four along",
       {{Keys({Backspaces(8), "/bbs", enter}),
         Form(2, {"/bbs/", "/bbs/data/", "/bbs/themes/", "/bbs/msgs/", "/bbs/logs/"}),
         "system directory /bbs"}}},
      {"a data directory outside the system directory stays",
       {{Keys({down, Backspaces(13), "/d", enter}),
         Form(3, {"/tavrix/", "/d/", "/tavrix/themes/", "/tavrix/msgs/", "/tavrix/logs/"}),
         "data directory /d"},
        {Keys({up, up, Backspaces(8), "/srv/bbs/", enter}),
         Form(2, {"/srv/bbs/", "/d/", "/srv/bbs/themes/", "/srv/bbs/msgs/", "/srv/bbs/logs/"}),
         "system directory /srv/bbs/"}}},
      {"Enter and Down go round",
       {{Keys({enter, enter, enter, enter}), Form(5, kDefaults), "Enter to the logs directory"},
        {Keys({enter}), Form(6, kDefaults), "Enter to F2"},
        {Keys({down}), Form(7, kDefaults), "Down to ESC"},
        {Keys({down}), Form(1, kDefaults), "Down from ESC to the system directory"}}},
      {"Up goes round",
       {{Keys({up}), Form(7, kDefaults), "Up from the system directory to ESC"},
        {Keys({up}), Form(6, kDefaults), "Up to F2"},
        {Keys({up}), Form(5, kDefaults), "Up to the logs directory"}}},
      {"PgUp and PgDn keep the focus",
       {{Keys({down, keys::kPgUp, "x"}),
         Form(2,
              {"/tavrix/", "/tavrix/data/x", "/tavrix/themes/", "/tavrix/msgs/", "/tavrix/logs/"}),
         "PgUp"},
        {Keys({keys::kPgDn}),
         Form(2,
              {"/tavrix/", "/tavrix/data/x/", "/tavrix/themes/", "/tavrix/msgs/", "/tavrix/logs/"}),
         "PgDn"}}},
      {"a cleared field is /",
       {{Keys({up, up, up, Backspaces(13), enter}),
         Form(6, {"/tavrix/", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/", "/"}),
         "logs directory cleared"}}},
      {"editing keys",
       {{Keys({keys::kHome, "X", keys::kBackspace, keys::kBackspace, "Y"}),
         Form(1,
              {"Y/tavrix/", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/", "/tavrix/logs/"}),
         "Home, Backspace at the start"},
        {Keys({keys::kLeft, keys::kRight, keys::kRight, keys::kDel, keys::kEnd, keys::kDel,
               keys::kRight, "Z"}),
         Form(1,
              {"Y/avrix/Z", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/", "/tavrix/logs/"}),
         "Left, Right, Del, End, Del and Right behind the text"}}},
      {"Esc quits and a new visit starts from the defaults",
       {{Keys({Backspaces(8), "/x"}),
         Form(1, {"/x", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/", "/tavrix/logs/"}),
         "typed"},
        {Keys({keys::kEsc}), Menu(1), "Esc"},
        {Keys({enter}), Form(1, kDefaults), "reopened"},
        {Keys({up, enter}), Menu(1), "Enter on ESC"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    InstallerSession session(dir.path());
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
    ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
    EXPECT_TRUE(screentest::RunSteps(session, c.steps));
  }
}

// A field holds 40 characters; with all 40 the cursor stands behind them in the field's last
// cell and the text shows from its second character.
TEST(DirectoryForm, FullField) {
  testkit::TempDir dir;
  InstallerSession session(dir.path());
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  session.Type(Keys({Backspaces(8), "0123456789012345678901234567890123456789+-"}));
  ASSERT_TRUE(session.WaitFor([](const Screen& s) {
    return s.Text(30, 15, 40) == "123456789012345678901234567890123456789 " && s.CursorX() == 69;
  })) << session.screen().Dump();
  session.Type(keys::kHome);
  ASSERT_TRUE(session.WaitFor([](const Screen& s) {
    return s.Text(30, 15, 40) == "0123456789012345678901234567890123456789" && s.CursorX() == 30;
  })) << session.screen().Dump();
}

// Byte 127 from the keyboard is Delete until the operator confirms UTF-8, then Backspace; on
// a terminal that reports its size it is Backspace from the start.
TEST(DirectoryForm, ByteDelAfterTheCodepageAnswer) {
  struct Case {
    const char* answer;
    const char* shown;
  };
  const Case cases[] = {{"1", "/tavrix/x"}, {"2", "/tavrixx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    testkit::TempDir dir;
    InstallerSession::Options options;
    options.cwd = dir.path();
    options.cols = 0;
    options.rows = 0;
    options.charset = c.answer[0] == '2' ? Screen::Charset::kUtf8 : Screen::Charset::kCp437;
    InstallerSession session(options);
    ASSERT_TRUE(screentest::AnswerCodepage(session, c.answer));
    ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
    session.Type("\x7fx");
    EXPECT_TRUE(session.WaitForText(30, 15, std::string(c.shown) + " ")) << session.screen().Dump();
  }
}

}  // namespace
}  // namespace tavrix
