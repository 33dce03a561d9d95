#include "screens/directory_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/directory_lock.h"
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

// Enough Backspaces to empty any field from its end.
const std::string kClear = Backspaces(100);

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
TEST(DirectoryForm, FreshFormShowsLabelsPromptAndDefaults) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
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
      {"a cleared field stays empty",
       {{Keys({up, up, up, Backspaces(13), enter}),
         Form(6, {"/tavrix/", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/", ""}),
         "logs directory cleared"},
        {Keys({up, up, up, up, up, Backspaces(8), "  ", enter}),
         Form(2, {"  ", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/", ""}),
         "a blank system directory moves nothing"}}},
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
      {"Tab and Shift-Tab go round like Down and Up",
       {{Keys({keys::kTab}), Form(2, kDefaults), "Tab to the data directory"},
        {Keys({keys::kTab, keys::kTab, keys::kTab, keys::kTab}), Form(6, kDefaults), "Tab to F2"},
        {Keys({keys::kTab}), Form(7, kDefaults), "Tab to ESC"},
        {Keys({keys::kTab}), Form(1, kDefaults), "Tab from ESC to the system directory"},
        {Keys({keys::kShiftTab}), Form(7, kDefaults), "Shift-Tab to ESC"},
        {Keys({keys::kShiftTab}), Form(6, kDefaults), "Shift-Tab to F2"},
        {Keys({keys::kShiftTab}), Form(5, kDefaults), "Shift-Tab to the logs directory"}}},
      {"control codes are never typed in; bytes from 128 up are",
       {{Keys({"a", "\x01\x0b\x15", "b", "\x07\x0a\x1a\x1f", "\x82", "c"}),
         Form(1, {std::string("/tavrix/ab\x82") + "c", "/tavrix/data/", "/tavrix/themes/",
                  "/tavrix/msgs/", "/tavrix/logs/"}),
         "Ctrl-A, Ctrl-K, Ctrl-U, Ctrl-G, Ctrl-J, Ctrl-Z and others between the letters"}}},
      {"a sequence that gives no key and a NUL byte take nothing with them",
       {{Keys({"a", "\x1b[11~", "<", std::string(1, '\0'), "H"}),
         Form(1, {"/tavrix/a<H", "/tavrix/data/", "/tavrix/themes/", "/tavrix/msgs/",
                  "/tavrix/logs/"}),
         "ESC [ 1 1 ~ then \"<\" (F2's scan code), NUL then \"H\" (Up's)"}}},
      {"only the form's keys act on a button",
       {{Keys({up, "<H", keys::kAltR}), Form(7, kDefaults),
         "bytes that are scan codes (F2, Up), Ctrl-S's code as Alt+R"},
        {Keys({down}), Form(1, kDefaults), "Down still moves on"}}},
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
    testpkg::WritePackage(dir, testpkg::FullPackage());
    InstallerSession session(dir.path());
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
    ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
    EXPECT_TRUE(screentest::RunSteps(session, c.steps));
  }
}

// The refusal line above the prompt: `message` centred in light red over the work area's 79
// columns; a longer one keeps its start and its end around "...".
std::function<bool(const Screen&)> Refusal(std::string message) {
  return [message](const Screen& s) {
    std::vector<std::uint8_t> red(79, 12);
    if (message.size() <= 79) {
      const std::size_t left = (79 - message.size()) / 2;
      const std::string line =
          std::string(left, ' ') + message + std::string(79 - left - message.size(), ' ');
      return s.Text(1, 21, 79) == line && s.Attrs(1, 21, 79) == red;
    }
    const std::string line = s.Text(1, 21, 79);
    const std::size_t gap = line.find("...");
    return gap != std::string::npos && s.Attrs(1, 21, 79) == red &&
           message.starts_with(line.substr(0, gap)) && message.ends_with(line.substr(gap + 3)) &&
           gap > 0 && gap + 3 < line.size();
  };
}

// A field holds 80 characters and scrolls sideways in its 40 cells; a paste of 91 keeps its
// first 80, and the form refuses that directory: with its closing "/" the data files cannot
// hold it.
TEST(DirectoryForm, LongPaste) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession session(dir.path());
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  std::string paste = "/";
  while (paste.size() < 91) paste += static_cast<char>('a' + paste.size() % 26);
  const std::string kept = paste.substr(0, 80);
  session.Type(Keys({Backspaces(8), paste}));
  // The cursor behind the 80th character stands in the last cell.
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    return s.Text(30, 15, 40) == kept.substr(41) + " " && s.CursorX() == 69;
  })) << session.screen().Dump();
  session.Type(keys::kHome);
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    return s.Text(30, 15, 40) == kept.substr(0, 40) && s.CursorX() == 30;
  })) << session.screen().Dump();
  session.Type(keys::kF2);
  const std::string stored = kept + "/";
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    return Refusal("Directory name too long (80 characters at most): " + stored + " (" +
                   std::to_string(stored.size()) + " characters)")(s) &&
           s.Text(30, 15, 40) == stored.substr(42) + " " && s.CursorX() == 69 &&
           s.CursorY() == 15 && s.Attr(30, 15) == 31;
  })) << session.screen().Dump();
  EXPECT_FALSE(testkit::Exists(kept));
}

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

struct RefusalCase {
  const char* name;
  std::function<void(const std::string&)> prepare;  // in the package's directory's parent
  std::string keys;                                 // from the freshly opened form, then F2
  int focus;
  Values typed;            // what the form shows, kept as typed; "@" stands for the parent
  std::string message;     // the refusal; "@" stands for the parent
  std::string correction;  // typed in the field to correct, then F2 installs
  bool unprivileged = false;
};

std::string At(std::string text, const std::string& parent) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    text.replace(at, 1, parent);
  }
  return text;
}

// Whatever the installation would refuse is refused on the form, before anything is made: the
// reason above the prompt, the focus in the field to correct with what was typed kept. Then the
// corrected form installs. The package lies in @/pkg; the directories are typed relative to it
// or absolute.
TEST(DirectoryForm, RefusalsOnTheForm) {
  const std::string_view down = keys::kDown, f2 = keys::kF2;
  auto enter = [](const std::string& text) { return text + std::string(keys::kEnter); };
  auto system = [](const std::string& root) {
    return Values{root, root + "data/", root + "themes/", root + "msgs/", root + "logs/"};
  };
  auto with = [](Values values, std::size_t i, std::string value) {
    values[i] = std::move(value);
    return values;
  };
  const RefusalCase cases[] = {
      {"an existing system directory, typed with \"..\"",
       [](const std::string& p) { ::mkdir((p + "/bbs").c_str(), 0755); },
       Keys({Backspaces(8), "../bbs"}), 1, system("../bbs/"), "Directory already exists @/bbs/",
       Keys({Backspaces(4), "new"})},
      {"a file in the way", [](const std::string& p) { testkit::WriteFile(p + "/file", "x"); },
       Keys({Backspaces(8), "@/file/bbs"}), 1, system("@/file/bbs/"),
       "Unable to create @/file/bbs/: Not a directory", Keys({Backspaces(9), "new/"})},
      {"no right to write",
       [](const std::string& p) {
         ::mkdir((p + "/open").c_str(), 0777);
         ::chmod((p + "/open").c_str(), 0777);
       },
       Keys({Backspaces(8), "../bbs"}), 1, system("../bbs/"),
       "Unable to create @/bbs/: Permission denied", Keys({Backspaces(4), "open/bbs/"}), true},
      {"data and logs the same directory", nullptr,
       Keys({enter(kClear + "@/bbs"), enter(kClear + "@/d"), down, down, kClear, "@/d"}), 5,
       with(with(system("@/bbs/"), 1, "@/d/"), 4, "@/d/"), "Directory chosen twice: @/d/",
       Keys({Backspaces(1), "2/"})},
      {"an existing data directory, found from the logs field",
       [](const std::string& p) { ::mkdir((p + "/d").c_str(), 0755); },
       Keys({enter(kClear + "@/bbs"), enter(kClear + "@/d"), down, down}), 2,
       with(system("@/bbs/"), 1, "@/d/"), "Directory already exists @/d/",
       Keys({Backspaces(2), "d2/"})},
      {"a data field left empty", nullptr, Keys({enter(kClear + "@/bbs"), kClear, down}), 2,
       with(system("@/bbs/"), 1, ""), "No directory given for the Data Directory", Keys({"@/d2/"})},
      {"logs under /proc", nullptr,
       Keys({enter(kClear + "@/bbs"), down, down, down, kClear, "/proc/tavrix-logs"}), 5,
       with(system("@/bbs/"), 4, "/proc/tavrix-logs/"),
       "Unable to create /proc/tavrix-logs/: Operation not permitted",
       Keys({kClear, "@/bbs/logs/"})},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    const std::string parent = Resolved(dir.path());
    ASSERT_EQ(::chmod(parent.c_str(), 0755), 0);
    const std::string pkg = parent + "/pkg";
    ASSERT_EQ(::mkdir(pkg.c_str(), 0755), 0);
    testpkg::WritePackage(pkg, testpkg::FullPackage());
    if (c.prepare) c.prepare(parent);
    InstallerSession::Options options;
    options.cwd = pkg;
    // Root may write anywhere: the rights are tried as an ordinary user.
    if (c.unprivileged && ::geteuid() == 0) options.user = testkit::kNobody;
    InstallerSession session(options);
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
    ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
    const testkit::Tree before = testkit::Snapshot(parent);

    session.Type(At(c.keys, parent));
    session.Type(f2);
    Values typed;
    for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = At(c.typed[i], parent);
    const auto refused = Form(c.focus, typed);
    const auto reason = Refusal(At(c.message, parent));
    ASSERT_TRUE(session.WaitFor([&](const Screen& s) { return refused(s) && reason(s); }))
        << session.screen().Dump();
    EXPECT_EQ(testkit::Snapshot(parent), before);

    session.Type(At(c.correction, parent));
    session.Type(f2);
    ASSERT_TRUE(session.WaitForText(23, 21, "Installation completed.  Press any key."))
        << session.screen().Dump();
    session.Type(keys::kEnter);
    ASSERT_TRUE(session.WaitFor([](const Screen& s) {
      return s.Text(1, 13, 22) == "Press any key to close";
    })) << session.screen().Dump();
    session.Type("q");
    EXPECT_EQ(session.WaitForEnd().exitCode, 0);
  }
}

// Too little free space is refused on the form like the directories' other problems: the
// directory on the file system that lacks the room, the KiB needed and free, and the focus in
// the field of the first directory on that file system (here the theme directory, whose
// display files do not fit). With the theme elsewhere the same package installs.
TEST(DirectoryForm, FreeSpaceRefusedOnTheForm) {
  testkit::TempDir dir;
  testkit::SmallDisk disk(dir / "disk", 16);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string pkg = dir / "pkg";
  ASSERT_EQ(::mkdir(pkg.c_str(), 0755), 0);
  testpkg::WritePackage(
      pkg, testpkg::FullPackage().Add("big.ans", "TEXT", testkit::Pattern(256 * 1024)));
  InstallerSession session(pkg);
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  const std::string root = dir / "bbs";
  const std::string theme = disk.path() + "/themes/";
  session.Type(Keys({kClear, root, keys::kDown, keys::kDown, kClear, theme, keys::kF2}));
  const std::string head = "Not enough disk space in " + theme + "default/text/: ";
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    const std::string line = s.Text(1, 21, 79);
    const std::size_t at = line.find_first_not_of(' ');
    return at != std::string::npos && line.find("KiB needed, ") != std::string::npos &&
           line.find(" KiB free") != std::string::npos && s.Attr(1 + at, 21) == 12 &&
           line.substr(at).starts_with(head.substr(0, 30)) &&
           line.find("text/: ") != std::string::npos && s.CursorY() == 17 && s.Attr(30, 17) == 31;
  })) << session.screen().Dump();
  // A long line loses the middle of its directory, never the figures at its end. The figures:
  // at least the big file's 256 KiB needed, at most the disk's 64 KiB free.
  const std::string line = session.screen().Text(1, 21, 79);
  const std::size_t needed = line.find(" KiB needed");
  const std::size_t free = line.find(" KiB free");
  const std::size_t neededAt = line.rfind(' ', needed - 1) + 1;
  const std::size_t freeAt = line.rfind(' ', free - 1) + 1;
  EXPECT_GE(std::stoul(line.substr(neededAt, needed - neededAt)), 256u) << line;
  EXPECT_LE(std::stoul(line.substr(freeAt, free - freeAt)), 64u) << line;
  EXPECT_FALSE(testkit::Exists(root));
  EXPECT_TRUE(testkit::ListFiles(disk.path()).empty());

  session.Type(Keys({kClear, root + "/themes/", keys::kF2}));
  ASSERT_TRUE(session.WaitForText(23, 21, "Installation completed.  Press any key."))
      << session.screen().Dump();
  EXPECT_EQ(testkit::ReadFile(root + "/themes/default/text/big.ans"), testkit::Pattern(256 * 1024));
}

// An existing system directory that another installation is working on is refused with that
// reason, and nothing is made.
TEST(DirectoryForm, ASystemDirectoryInUseIsRefused) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  const std::string bbs = Resolved(dir.path()) + "/bbs/";
  ASSERT_EQ(::mkdir(bbs.c_str(), 0755), 0);
  DirectoryLock other;
  ASSERT_EQ(other.Take(bbs), 0);
  InstallerSession session(dir.path());
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  const testkit::Tree before = testkit::Snapshot(dir.path());
  session.Type(Keys({Backspaces(8), bbs, keys::kF2}));
  ASSERT_TRUE(session.WaitFor(Refusal("Another installation is working on " + bbs)))
      << session.screen().Dump();
  session.Type(keys::kEsc);
  ASSERT_TRUE(session.WaitFor(Menu(1))) << session.screen().Dump();
  EXPECT_EQ(testkit::Snapshot(dir.path()), before);
}

// A refusal leaves the form as it was: Esc still leaves it, and nothing is made.
TEST(DirectoryForm, EscAfterARefusal) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession session(dir.path());
  ASSERT_TRUE(screentest::AnswerCodepage(session, "1"));
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  const testkit::Tree before = testkit::Snapshot(dir.path());
  session.Type(Keys({Backspaces(8), "./", keys::kF2}));
  const std::string cwd = Resolved(dir.path()) + "/";
  ASSERT_TRUE(session.WaitFor(Refusal("Directory already exists " + cwd)))
      << session.screen().Dump();
  session.Type(keys::kEsc);
  ASSERT_TRUE(session.WaitFor(Menu(1))) << session.screen().Dump();
  EXPECT_EQ(testkit::Snapshot(dir.path()), before);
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
    testpkg::WritePackage(dir, testpkg::FullPackage());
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
