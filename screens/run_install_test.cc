// The interactive installation through the screens: a complete run, each fatal error, and a
// keyboard that goes away at any wait.
#include "screens/run_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "support/coding.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/screen_session.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using screentest::Shows;
using testkit::ArchiveBuilder;
using testkit::ReadFile;
using testkit::TempDir;
namespace keys = screentest::keys;
namespace config = layout::config;

constexpr std::string_view kCompleted = "Installation completed.  Press any key.";

InstallerSession::Options In(const TempDir& dir) {
  InstallerSession::Options options;
  options.cwd = dir.path();
  return options;
}

// From the start to the form with `root` typed as the system directory.
::testing::AssertionResult FormWithRoot(InstallerSession& session, const std::string& root) {
  if (screentest::AnswerCodepage(session, "1") && screentest::OpenForm(session) &&
      screentest::TypeSystemDir(session, root)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << session.screen().Dump();
}

void PutField(std::string& bytes, std::size_t offset, const std::string& text) {
  PutShortString(bytes, offset, layout::kPathCapacity, text);
}

// A run from the form to the closing page: progress lines, the closing page, and every file
// and data-file byte of the installation. Ctrl-S in the system directory field begins with
// what the field holds.
TEST(RunInstallScreens, CompleteInstallation) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession session(dir.path());
  const std::string s = dir / "bbs/";
  ASSERT_TRUE(FormWithRoot(session, dir / "bbs"));
  session.Type(keys::kCtrlS);
  ASSERT_TRUE(session.WaitFor([](const Screen& sc) { return Shows(sc, 23, 21, kCompleted); }))
      << session.screen().Dump();

  const Screen& screen = session.screen();
  const char* const steps[] = {"Creating directories",  "Installing root files",
                               "Installing data files", "Installing display files",
                               "Installing menu files", "Installing script files",
                               "Updating data files"};  // over "Installing documentation"
  for (int i = 0; i < 7; ++i) {
    const std::string text = steps[i];
    const int row = 13 + i;
    SCOPED_TRACE(text);
    std::string line = "[\xFB] " + text + "...";
    EXPECT_EQ(screen.Text(23, row, 45), line + std::string(45 - line.size(), ' '));
    std::vector<std::uint8_t> attrs{8, 15, 8, 8};
    attrs.insert(attrs.end(), text.size(), 7);
    attrs.insert(attrs.end(), 3 + 45 - line.size(), 8);  // the dots and the fill after them
    EXPECT_EQ(screen.Attrs(23, row, 45), attrs);
  }
  EXPECT_EQ(screen.Attrs(23, 21, 39), std::vector<std::uint8_t>(39, 11));

  session.Type(keys::kEnter);
  const std::vector<std::string> closing = {
      "Switch to the Tavrix directory (" + s + ") and then:",
      "",
      "Please read the Wiki at wiki.tavrix.example for installation",
      "instructions and notes on using Tavrix under Linux",
      "",
      "Type \"./tavrix -l\" to login (do this first to make your SysOp account)",
      "Type \"./tavrix -cfg\" to run the configuration utility",
      "",
      "Tavrix servers are started by running ./txd",
      "",
      "Enjoy!",
      "",
      "Press any key to close"};
  ASSERT_TRUE(session.WaitFor([&](const Screen& sc) {
    for (std::size_t i = 0; i < closing.size(); ++i) {
      std::string row = closing[i];
      row.resize(80, ' ');
      if (sc.Text(static_cast<int>(i) + 1) != row) return false;
    }
    return true;
  })) << screen.Dump();
  session.Type("q");
  const auto ending = session.WaitForEnd();
  EXPECT_EQ(ending.exitCode, 0);
  EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));

  // Every file of the package in its place, with its bytes and mode.
  for (const std::string& program : testpkg::ProgramNames()) {
    EXPECT_EQ(ReadFile(s + program), "#!/bin/sh\necho " + program + "\n");
    EXPECT_EQ(testkit::FileMode(s + program), 0755u) << program;
  }
  EXPECT_EQ(testkit::ListFiles(s), testpkg::InstalledFiles());
  const std::pair<const char*, const char*> contents[] = {
      {"data/prompts.dat", "prompts v2"},
      {"docs/sysop.txt", "sysop guide"},
      {"docs/unix.install.txt", "installing on unix\n"},
      {"docs/upgrade.txt", "how to upgrade\n"},
      {"docs/whatsnew.txt", "what is new\n"},
      {"themes/default/menus/main.mnu", "menu"},
      {"themes/default/scripts/newuser.mps", "script"},
      {"themes/default/text/logon.asc", "logon"},
      {"themes/default/text/userchat.ans", "chat"},
      {"themes/default/theme.ini", "[theme]\nname=default\n"},
  };
  for (const auto& [name, bytes] : contents) {
    EXPECT_EQ(ReadFile(s + name), bytes) << name;
    EXPECT_EQ(testkit::FileMode(s + name), 0644u) << name;
  }
  for (const char* d :
       {"data", "logs", "msgs", "semaphore", "themes", "themes/default/scripts",
        "themes/default/text", "themes/default/menus", "localqwk", "docs", "files/uploads",
        "files/utils", "echomail/in", "echomail/out/primary", "echomail/in/unsecure"}) {
    EXPECT_EQ(testkit::FileMode(s + d), 0755u) << d;
  }

  // The data files: the chosen directories in their fields, every other byte as packed.
  std::string expected = testpkg::FilledBytes(config::kRecordSize);
  PutField(expected, config::kDataVersion, "1.12 A47");
  expected.replace(config::kZeroedInt, 4, 4, '\0');
  PutField(expected, config::kSystemDir, s);
  PutField(expected, config::kDataDir, s + "data/");
  PutField(expected, config::kLogsDir, s + "logs/");
  PutField(expected, config::kMsgBaseDir, s + "msgs/");
  PutField(expected, config::kThemeDir, s + "themes/");
  PutField(expected, config::kSemaphoreDir, s + "semaphore/");
  PutField(expected, config::kEchomailInDir, s + "echomail/in/");
  PutField(expected, config::kEchomailUnsecureDir, s + "echomail/in/unsecure/");
  PutField(expected, config::kEchomailOutDir, s + "echomail/out/primary/");
  expected[config::kUtf8Terminal] = 0;
  PutField(expected, config::kLocalQwkDir, s + "localqwk/");
  PutField(expected, config::kLocalQwkDir2, s + "localqwk/");
  EXPECT_EQ(ReadFile(s + "tavrix.dat"), expected);

  std::string mbases = testpkg::FilledBytes(3 * layout::mbases::kRecordSize);
  for (std::size_t r = 0; r < 3; ++r) {
    PutField(mbases, r * layout::mbases::kRecordSize + layout::mbases::kDirectory, s + "msgs/");
  }
  EXPECT_EQ(ReadFile(s + "data/mbases.dat"), mbases);
  std::string fbases = testpkg::FileBases({"uploads", "utils"});
  PutField(fbases, layout::fbases::kDirectory, s + "files/uploads/");
  PutField(fbases, layout::fbases::kRecordSize + layout::fbases::kDirectory, s + "files/utils/");
  EXPECT_EQ(ReadFile(s + "data/fbases.dat"), fbases);
}

// `text` centred in the 60 columns from column 11.
std::string Centred60(const std::string& text) {
  const std::size_t left = (60 - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(60 - left - text.size(), ' ');
}

// The error's text as the rows in light red from row `top` on show it: each row within the 60
// columns from column 11, centred, and the rows joined with a space.
std::string ErrorText(const Screen& s, int top) {
  std::string text;
  for (int row = top; row <= 22 && s.Attr(11, row) == 12; ++row) {
    const std::string line = s.Text(11, row, 60);
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) break;
    const std::string words = line.substr(first, line.find_last_not_of(' ') + 1 - first);
    if (line != Centred60(words)) return "row " + std::to_string(row) + " not centred: " + line;
    text += (text.empty() ? "" : " ") + words;
  }
  return text;
}

struct FatalCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;  // after the package is written
  std::string root;                             // the system directory typed, under the dir
  std::string message;                          // "@" stands for the dir
  bool unprivileged = false;
  bool removed = false;     // failed after it made something, which it removed
  std::string reason = {};  // the line below the message, for a refused checksum
};

// Each condition the installation cannot go on from: its message in light red in the work
// area, below it in grey what was removed when the installation had made anything, a wait for
// any key (an extended one too), the closing animation, exit code 1, the terminal given back,
// and the disk as it was before.
TEST(RunInstallScreens, FatalErrorShowsItsMessageAndLeavesTheDiskAsItWas) {
  // A directory that exists or cannot be made is refused on the form (directory_form_test.cc),
  // a package that is missing or damaged before it (PackageCheckedBeforeTheForm).
  const FatalCase cases[] = {
      {"entry that cannot be written",
       [](const TempDir& d) {
         testpkg::FullPackage().Add("..", "ROOT", "up").WriteTo(d / "install_data.tvx");
       },
       "bbs", "Unable to extract file (disk full or access denied?)", false, true},
      {"data file that cannot be updated",
       [](const TempDir& d) {
         ArchiveBuilder()
             .Add("tavrix.dat", "ROOT", testpkg::FilledBytes(config::kRecordSize))
             .WriteTo(d / "install_data.tvx");
       },
       "bbs", "Unable to update @/bbs/data/mbases.dat", false, true},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    c.prepare(dir);
    const testkit::Tree before = testkit::Snapshot(dir.path());
    auto options = In(dir);
    // Root may read and write anything: these cases need an ordinary user.
    if (c.unprivileged && ::geteuid() == 0) options.user = testkit::kNobody;
    InstallerSession session(options);
    ASSERT_TRUE(FormWithRoot(session, dir / c.root));
    // A key typed ahead while the installation runs must not take the error away unread.
    session.Type(std::string(keys::kF2) + "x");

    std::string message = c.message;
    if (auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir.path());
    // The whole text, over as many rows as it needs; the note and the prompt below it.
    const std::string text = "ERROR: " + message;
    const int rows = text.size() <= 60 ? 1 : 2;
    ASSERT_LE(text.size(), 110u) << "a text of more than two rows";
    const int top = 15;
    const int noteRow = top + rows + 1;
    const int promptRow = noteRow + 2;
    const std::string note =
        c.removed ? Centred60("Removed what this installation had created") : std::string(60, ' ');
    const std::string_view prompt = "An error has occured.  Press any key to exit";
    ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
      return ErrorText(s, top) == text && Shows(s, 19, promptRow, prompt);
    })) << session.screen().Dump();
    session.Settle();
    ASSERT_TRUE(Shows(session.screen(), 19, promptRow, prompt)) << session.screen().Dump();
    EXPECT_EQ(session.screen().Text(11, noteRow, 60), note);
    if (c.removed) {
      EXPECT_EQ(session.screen().Attrs(11, noteRow, 60), std::vector<std::uint8_t>(60, 7));
    }
    const Screen& s = session.screen();
    for (int row = top; row < top + rows; ++row) {
      EXPECT_EQ(s.Attrs(11, row, 60), std::vector<std::uint8_t>(60, 12));
      EXPECT_EQ(s.Text(1, row, 10), std::string(10, ' '));
      EXPECT_EQ(s.Text(71, row, 9), std::string(9, ' '));
    }
    EXPECT_EQ(s.Attrs(19, promptRow, 44), std::vector<std::uint8_t>(44, 7));
    for (int row = 13; row <= 24; ++row) {
      if ((row >= top && row < top + rows) || row == noteRow || row == promptRow) continue;
      EXPECT_EQ(s.Text(1, row, 79), std::string(79, ' ')) << row;
    }

    session.Type(keys::kDown);
    const auto ending = session.WaitForEnd();
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_EQ(s.Dump().find_first_not_of('\n'), std::string::npos) << s.Dump();
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);

    // Once the cause is gone (here: a sound package) the same installation runs through, with
    // nothing to clean by hand.
    if (c.removed) {
      testpkg::WritePackage(dir, testpkg::FullPackage());
      InstallerSession again(In(dir));
      ASSERT_TRUE(FormWithRoot(again, dir / c.root));
      again.Type(keys::kF2);
      EXPECT_TRUE(again.WaitFor([](const Screen& sc) { return Shows(sc, 23, 21, kCompleted); }))
          << again.screen().Dump();
    }
  }
}

// A package that is missing or damaged is reported when INSTALL is chosen, before the form is
// filled in, on the error screen; nothing is made. A sound package then installs.
TEST(RunInstallScreens, PackageCheckedBeforeTheForm) {
  const FatalCase cases[] = {
      {"missing archive", [](const TempDir& d) { ::unlink((d / "install_data.tvx").c_str()); }, "",
       "Unable to find install_data.tvx"},
      {"unreadable archive",
       [](const TempDir& d) {
         ::chmod((d / "install_data.tvx").c_str(), 0);
         ::chmod(d.path().c_str(), 0755);
       },
       "", "Unable to find install_data.tvx", true},
      {"damaged archive",
       [](const TempDir& d) {
         std::string bytes = testpkg::FullPackage().Bytes();
         bytes.resize(bytes.size() - 3);
         testkit::WriteFile(d / "install_data.tvx", bytes);
       },
       "", "Damaged archive: install_data.tvx"},
      {"archive that does not match its checksum file",
       [](const TempDir& d) {
         testkit::WriteFile(d / "install_data.tvx.sha256",
                            std::string(64, '0') + "  install_data.tvx\n");
       },
       "", "Damaged archive: install_data.tvx", false, false,
       "its SHA-256 does not match install_data.tvx.sha256"},
      {"unusable checksum file",
       [](const TempDir& d) { testkit::WriteFile(d / "install_data.tvx.sha256", ""); }, "",
       "Unusable checksum file: install_data.tvx.sha256", false, false, "it is empty"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    c.prepare(dir);
    const testkit::Tree before = testkit::Snapshot(dir.path());
    auto options = In(dir);
    if (c.unprivileged && ::geteuid() == 0) options.user = testkit::kNobody;
    InstallerSession session(options);
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
    session.Type(std::string(keys::kUp) + std::string(keys::kEnter));
    ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
      return ErrorText(s, 15) == "ERROR: " + std::string(c.message) &&
             Shows(s, 19, 19, "An error has occured.");
    })) << session.screen().Dump();
    EXPECT_FALSE(screentest::ShowsFormHeading(session.screen()));
    // A refused checksum says why in grey below the message.
    const std::string note = c.reason.empty() ? std::string(60, ' ') : Centred60(c.reason);
    EXPECT_EQ(session.screen().Text(11, 17, 60), note) << session.screen().Dump();
    session.Type("x");
    EXPECT_EQ(session.WaitForEnd().exitCode, 1);
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  InstallerSession again(In(dir));
  ASSERT_TRUE(FormWithRoot(again, dir / "bbs"));
  again.Type(keys::kF2);
  EXPECT_TRUE(again.WaitFor([](const Screen& sc) { return Shows(sc, 23, 21, kCompleted); }))
      << again.screen().Dump();
}

// The closing page shows a typed directory as it was typed, a double-width character in two
// cells, and quotes one that holds a space so that it can be typed into a shell as shown.
TEST(RunInstallScreens, ClosingPageShowsTheDirectoryAsTyped) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  auto options = In(dir);
  options.charset = Screen::Charset::kUtf8;
  InstallerSession session(options);
  const std::string root = dir / "my \xE6\x97\xA5 bbs";
  ASSERT_TRUE(screentest::AnswerCodepage(session, "2")) << session.screen().Dump();
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  session.Type(std::string(8, '\b') + root);
  // The field's cursor stands behind the two cells of the ideograph and the rest.
  const int cells = static_cast<int>(root.size()) - 3 + 2;
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    return s.CodePoint(30 + static_cast<int>(dir.path().size()) + 4, 15) == 0x65E5 &&
           s.CursorX() == 30 + cells;
  })) << session.screen().Dump();
  session.Type(keys::kF2);
  ASSERT_TRUE(session.WaitFor([](const Screen& sc) { return Shows(sc, 23, 21, kCompleted); }))
      << session.screen().Dump();
  session.Type(keys::kEnter);
  const std::string head = "Switch to the Tavrix directory ('" + dir.path() + "/my ";
  ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
    return Shows(s, 1, 1, head) && Shows(s, 1, 13, "Press any key to close");
  })) << session.screen().Dump();
  const Screen& s = session.screen();
  const int at = 1 + static_cast<int>(head.size());
  EXPECT_EQ(s.CodePoint(at, 1), 0x65E5u);
  EXPECT_EQ(s.Text(at + 2, 1, 17), " bbs/') and then:");
  EXPECT_TRUE(Shows(s, 1, 9, "Tavrix servers are started by running ./txd"));
  session.Type("q");
  EXPECT_EQ(session.WaitForEnd().exitCode, 0);
  EXPECT_TRUE(testkit::Exists(root + "/tavrix.dat"));
}

// In UTF-8 mode the error screen shows a typed directory as it was typed: an ideograph in two
// cells, where the rest of the text goes on.
TEST(RunInstallScreens, FatalErrorShowsTheDirectoryAsTyped) {
  TempDir dir;
  ArchiveBuilder()
      .Add("tavrix.dat", "ROOT", testpkg::FilledBytes(config::kRecordSize))
      .WriteTo(dir / "install_data.tvx");
  auto options = In(dir);
  options.charset = Screen::Charset::kUtf8;
  InstallerSession session(options);
  ASSERT_TRUE(screentest::AnswerCodepage(session, "2")) << session.screen().Dump();
  ASSERT_TRUE(screentest::OpenForm(session)) << session.screen().Dump();
  ASSERT_TRUE(screentest::TypeSystemDir(session, dir / "b")) << session.screen().Dump();
  session.Type("\xE6\x97\xA5" + std::string(keys::kF2));
  const std::string path = dir / "b";
  // Two rows of text: the prompt one row lower.
  ASSERT_TRUE(session.WaitFor([](const Screen& s) { return Shows(s, 19, 20, "An error"); }))
      << session.screen().Dump();
  const Screen& s = session.screen();
  // "ERROR: Unable to update" on the first row, the directory on the second.
  const std::string row = s.Text(11, 16, 60);
  const std::size_t at = row.find(path);
  ASSERT_NE(at, std::string::npos) << s.Dump();
  const int column = 11 + static_cast<int>(at + path.size());
  EXPECT_EQ(s.CodePoint(column, 16), 0x65E5u);
  EXPECT_EQ(s.Text(column + 2, 16, 21), "/data/mbases.dat     ");
}

// The configuration must hold absolute directories, since the BBS runs from its own directory:
// a relative one is taken from the package's directory when the installation begins, while the
// form keeps showing what was typed. One that then passes the data files' 80 characters is
// refused on the form before anything is made.
TEST(RunInstallScreens, RelativeDirectories) {
  {
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    InstallerSession session(dir.path());
    ASSERT_TRUE(FormWithRoot(session, "./bbs"));
    session.Type(keys::kDown);  // leaving the field rebases the data directory on "./bbs/"
    ASSERT_TRUE(session.WaitForText(30, 16, "./bbs/data/ ")) << session.screen().Dump();
    session.Type(keys::kF2);
    ASSERT_TRUE(session.WaitFor([](const Screen& sc) { return Shows(sc, 23, 21, kCompleted); }))
        << session.screen().Dump();
    session.Type(keys::kEnter);
    const std::string s = dir / "bbs/";
    ASSERT_TRUE(session.WaitForText(1, 1, "Switch to the Tavrix directory (" + s + ") and then:"))
        << session.screen().Dump();
    session.Type("q");
    EXPECT_EQ(session.WaitForEnd().exitCode, 0);
    const std::string config = ReadFile(s + "tavrix.dat");
    EXPECT_EQ(testpkg::ShortStringField(config, config::kSystemDir), s);
    EXPECT_EQ(testpkg::ShortStringField(config, config::kDataDir), s + "data/");
    EXPECT_EQ(testpkg::ShortStringField(config, config::kEchomailOutDir),
              s + "echomail/out/primary/");
    EXPECT_EQ(
        testpkg::ShortStringField(ReadFile(s + "data/mbases.dat"), layout::mbases::kDirectory),
        s + "msgs/");
  }
  {
    // The system directory still fits; the longest one built on it does not.
    TempDir dir;
    std::string deep = dir.path();
    ASSERT_LT(deep.size(), 70u) << "the temporary directory's path is too long for this test";
    deep += "/" + std::string(70 - deep.size(), 'p');
    ::mkdir(deep.c_str(), 0755);
    testpkg::WritePackage(deep, testpkg::FullPackage());
    const testkit::Tree before = testkit::Snapshot(dir.path());
    InstallerSession session(deep);
    ASSERT_TRUE(FormWithRoot(session, "bbs"));
    session.Type(keys::kF2);
    // Too long for one line: the middle of the directory gives way.
    const std::string semaphore = deep + "/bbs/semaphore/";
    const std::string message = "System Directory too long: " + semaphore + " takes " +
                                std::to_string(semaphore.size()) + " characters (80 at most)";
    ASSERT_TRUE(session.WaitFor([&](const Screen& s) {
      const std::string line = s.Text(1, 21, 79);
      const std::size_t gap = line.find("...");
      return gap != std::string::npos && message.starts_with(line.substr(0, gap)) &&
             message.ends_with(line.substr(gap + 3)) && s.CursorY() == 15;
    })) << session.screen().Dump();
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
    session.Type(keys::kEsc);
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return screentest::ShowsMenu(s, 1); }))
        << session.screen().Dump();
  }
}

// When the keyboard goes away (the terminal window is closed) no wait goes on: wherever the
// installer waits for a key, it ends with exit code 1.
TEST(RunInstallScreens, InputEndsAtEveryWait) {
  using Reach = std::function<bool(InstallerSession&, const TempDir&)>;
  auto answered = [](InstallerSession& s, const TempDir&) {
    return screentest::AnswerCodepage(s, "1");
  };
  auto inForm = [](InstallerSession& s, const TempDir&) {
    return screentest::AnswerCodepage(s, "1") && screentest::OpenForm(s);
  };
  auto installed = [](InstallerSession& s, const TempDir& d) {
    if (!FormWithRoot(s, d / "bbs")) return false;
    s.Type(keys::kF2);
    return s.WaitFor([](const Screen& sc) { return Shows(sc, 23, 21, kCompleted); });
  };
  const std::pair<const char*, Reach> cases[] = {
      {"code-page question",
       [](InstallerSession& s, const TempDir&) {
         return s.WaitFor(screentest::ShowsCodepageQuestion);
       }},
      {"menu", answered},
      {"viewer",
       [&](InstallerSession& s, const TempDir& d) {
         if (!answered(s, d)) return false;
         s.Type(keys::kEnter);
         return s.WaitFor([](const Screen& sc) { return Shows(sc, 1, 25, "\xDC whatsnew.txt "); });
       }},
      {"form field", inForm},
      {"form button",
       [&](InstallerSession& s, const TempDir& d) {
         if (!inForm(s, d)) return false;
         s.Type(keys::kUp);
         return s.WaitFor([](const Screen& sc) { return sc.Attr(51, 23) == 31; });
       }},
      {"fatal error",
       [](InstallerSession& s, const TempDir& d) {
         testkit::WriteFile(d / "install_data.tvx", "damaged");
         if (!screentest::AnswerCodepage(s, "1")) return false;
         s.Type(std::string(keys::kUp) + std::string(keys::kEnter));
         return s.WaitFor([](const Screen& sc) { return Shows(sc, 19, 19, "An error"); });
       }},
      {"installation completed", installed},
      {"closing page",
       [&](InstallerSession& s, const TempDir& d) {
         if (!installed(s, d)) return false;
         s.Type(keys::kEnter);
         return s.WaitFor([](const Screen& sc) { return Shows(sc, 1, 13, "Press any key"); });
       }},
  };
  for (const auto& [name, reach] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    auto options = In(dir);
    // Without a controlling terminal the hang-up sends no signal: the installer learns of it
    // from its keyboard alone.
    options.controllingTerminal = false;
    InstallerSession session(options);
    ASSERT_TRUE(reach(session, dir)) << session.screen().Dump();
    session.HangUp();
    const auto ending = session.WaitForEnd();
    EXPECT_TRUE(ending.ended);
    EXPECT_EQ(ending.exitCode, 1);
  }
}

}  // namespace
}  // namespace tavrix
