// Whole interactive installations typed into tmux as a person would: the code-page question,
// both documents, the form and the closing page, in a UTF-8 terminal of 80 x 25, and in one of
// 80 x 24 that is enlarged on the way; and the shell's terminal after leaving a window that was
// enlarged.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using testkit::ReadFile;
using testkit::TempDir;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A tmux server of its own (a private socket, no configuration) with one window.
class Tmux {
 public:
  // Runs `command` in a window of cols x rows through a shell, which shows its exit status
  // after it and then runs `then`.
  Tmux(std::string program, const std::string& cwd, const std::string& command, int cols = 80,
       int rows = 25, const std::string& then = "")
      : program_(std::move(program)),
        // A server of its own for each window: one that is ending may still hold the last name.
        socket_("tavrix-screens-" + std::to_string(::getpid()) + "-" + std::to_string(Count())) {
    // The window stays after the shell ends, so that the screen can still be read.
    Run({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-c", cwd,
         "/bin/sh", "-c", "\"$0\"; echo \"[exit status $?]\"; " + then, command, ";", "set-option",
         "-w", "-g", "remain-on-exit", "on"});
  }
  // The window takes a new size, as when the operator drags its corner.
  void Resize(int cols, int rows) const {
    Run({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }
  ~Tmux() { Run({"kill-server"}); }

  std::string Run(std::vector<std::string> args) const {
    testkit::RunOptions options;
    // -u: the captured screen comes out in UTF-8 whatever the locale.
    options.argv = {program_, "-u", "-L", socket_, "-f", "/dev/null"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return testkit::Run(options).out;
  }
  void Keys(std::vector<std::string> keys) const {
    keys.insert(keys.begin(), "send-keys");
    Run(keys);
  }
  void Text(const std::string& text) const { Run({"send-keys", "-l", text}); }
  std::string Screen() const { return Run({"capture-pane", "-p"}); }

  // Waits until `done` holds for the screen.
  bool WaitFor(const std::function<bool(const std::string&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done(Screen())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

 private:
  static int Count() {
    static int count = 0;
    return ++count;
  }

  std::string program_;
  std::string socket_;
};

// The bundled sample package, as it ships.
void CopySamplePackage(const TempDir& dir) {
  for (const char* name : {"install_data.tvx", "whatsnew.txt", "upgrade.txt", "unix.install.txt"}) {
    const std::string bytes = ReadFile(testkit::BuildDir() + "/package/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    testkit::WriteFile(dir / name, bytes);
  }
}

// The rows of a captured screen.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::stringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

TEST(TmuxInstall, PersonInstallsThroughTheScreens) {
  const std::string tmux = FindProgram("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(CopySamplePackage(dir));
  const std::string root = dir / "bbs";
  ASSERT_LE(root.size(), 39u) << "the system directory field holds 40 characters";

  Tmux t(tmux, dir.path(), testkit::InstallProgram());
  auto step = [&](const std::string& waitFor) {
    return t.WaitForText(waitFor) ? ::testing::AssertionSuccess()
                                  : ::testing::AssertionFailure()
                                        << "no \"" << waitFor << "\" on the screen:\n"
                                        << t.Screen();
  };
  const std::string menuItem = "%  READ WHATS NEW";
  ASSERT_TRUE(step("Enter selection:"));
  EXPECT_NE(t.Screen().find("(2) Block: \u2588\n"), std::string::npos) << t.Screen();
  t.Text("2");
  ASSERT_TRUE(step(menuItem));
  EXPECT_NE(t.Screen().find("\u2588\u2588\u2588\u2588"), std::string::npos) << "the logo's blocks";

  t.Keys({"Enter"});
  ASSERT_TRUE(step(" whatsnew.txt "));
  ASSERT_TRUE(step("[  1%]"));
  t.Keys({"End"});
  ASSERT_TRUE(step("[100%]"));
  t.Keys({"Escape"});
  ASSERT_TRUE(step(menuItem));
  t.Keys({"Down", "Enter"});
  ASSERT_TRUE(step(" upgrade.txt "));
  t.Keys({"Escape"});
  ASSERT_TRUE(step(menuItem));

  t.Keys({"Up", "Up", "Enter"});
  ASSERT_TRUE(step("Enter the directories where Tavrix should be installed:"));
  t.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  t.Text(root);
  t.Keys({"Enter"});
  ASSERT_TRUE(step("Data Directory " + root + "/data/"));
  t.Keys({"F2"});
  ASSERT_TRUE(step("Installation completed.  Press any key."));
  t.Keys({"Enter"});
  ASSERT_TRUE(step("Switch to the Tavrix directory (" + root + "/) and then:"));
  ASSERT_TRUE(step("Press any key to close"));
  t.Keys({"Enter"});
  ASSERT_TRUE(step("[exit status 0]"));

  const std::string config = ReadFile(root + "/tavrix.dat");
  ASSERT_EQ(config.size(), layout::config::kRecordSize);
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kSystemDir), root + "/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kDataDir), root + "/data/");
  EXPECT_EQ(config[layout::config::kUtf8Terminal], 1);
  EXPECT_EQ(ReadFile(root + "/docs/whatsnew.txt"), ReadFile(dir / "whatsnew.txt"));
  EXPECT_TRUE(testkit::Exists(root + "/txd"));
  EXPECT_TRUE(testkit::Exists(root + "/data/mbases.dat"));
}

// At 80 x 24 the frame's bottom line and the viewer's status row are on the screen; the window
// is enlarged while the form is filled in, and the form comes back centred with what was typed.
TEST(TmuxInstall, At80x24WithTheWindowEnlargedOnTheWay) {
  const std::string tmux = FindProgram("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(CopySamplePackage(dir));
  const std::string root = dir / "bbs";
  ASSERT_LE(root.size(), 39u) << "the system directory field holds 40 characters";

  Tmux t(tmux, dir.path(), testkit::InstallProgram(), 80, 24);
  auto step = [&](const std::function<bool(const std::vector<std::string>&)>& shows,
                  const std::string& what) {
    return t.WaitFor([&](const std::string& s) { return shows(Rows(s)); })
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << what << ":\n"
                                               << t.Screen();
  };
  auto row = [](int n, const std::string& text) {
    return [n, text](const std::vector<std::string>& rows) {
      return rows.size() >= static_cast<std::size_t>(n) &&
             rows[static_cast<std::size_t>(n - 1)].find(text) != std::string::npos;
    };
  };
  ASSERT_TRUE(step(row(10, "Enter selection:"), "the question"));
  t.Text("2");
  ASSERT_TRUE(step(row(18, "%  READ WHATS NEW"), "the menu"));
  ASSERT_TRUE(step(row(24, "\u2514\u2500\u2500\u2500"), "the frame's bottom line on row 24"));
  t.Keys({"Enter"});
  ASSERT_TRUE(step(row(24, " whatsnew.txt "), "the viewer's status row on row 24"));
  ASSERT_TRUE(step(row(24, "[  1%]"), "the viewer's position"));
  t.Keys({"Escape"});
  ASSERT_TRUE(step(row(24, "\u2514\u2500\u2500\u2500"), "the menu again"));
  t.Keys({"Up", "Enter"});
  ASSERT_TRUE(step(row(15, "System Directory /tavrix/"), "the form"));
  t.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  t.Text(root);
  t.Keys({"Enter"});
  ASSERT_TRUE(step(row(16, "Data Directory " + root + "/data/"), "the data directory follows"));

  // 100 x 30: the picture moves 10 columns right and 2 rows down.
  t.Resize(100, 30);
  const std::string indent(10, ' ');
  ASSERT_TRUE(step(row(18, indent + std::string(14, ' ') + "Data Directory " + root + "/data/"),
                   "centred"));
  ASSERT_TRUE(
      step(row(17, indent + std::string(12, ' ') + "System Directory " + root + "/"), "centred"));
  ASSERT_TRUE(step(row(27, indent + "\u2514\u2500"), "the frame's bottom line"));
  t.Keys({"F2"});
  ASSERT_TRUE(step(row(23, indent + "                      Installation completed."), "done"));
  t.Keys({"Enter"});
  ASSERT_TRUE(step(row(3, indent + "Switch to the Tavrix directory (" + root + "/) and then:"),
                   "the closing page"));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit status 0]")) << t.Screen();
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(root + "/tavrix.dat"), layout::config::kDataDir),
            root + "/data/");
}

// Leaving after the window was enlarged gives the shell the whole window: its output scrolls
// the full height, and the window keeps the size the operator gave it.
TEST(TmuxInstall, ShellAfterLeavingAnEnlargedWindow) {
  const std::string tmux = FindProgram("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(tmux, dir.path(), testkit::InstallProgram(), 80, 25, "seq 1 60; sleep 60");
  ASSERT_TRUE(t.WaitForText("Enter selection:")) << t.Screen();
  t.Text("1");
  ASSERT_TRUE(t.WaitForText("%  READ WHATS NEW")) << t.Screen();
  t.Resize(120, 40);
  ASSERT_TRUE(t.WaitFor([](const std::string& s) {
    const std::vector<std::string> rows = Rows(s);
    // Picture row 20 on terminal row 27, from column 21 on.
    return rows.size() > 27 &&
           rows[26].starts_with(std::string(20 + 24, ' ') + "     %  ABORT INSTALLATION");
  })) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("\n60\n")) << t.Screen();
  const std::vector<std::string> rows = Rows(t.Screen());
  ASSERT_GE(rows.size(), 39u) << t.Screen();
  EXPECT_EQ(rows[38], "60") << "the last number on the window's second-last row:\n" << t.Screen();
  EXPECT_EQ(rows[0], "22");
  EXPECT_EQ(t.Run({"display-message", "-p", "#{window_width}x#{window_height}"}), "120x40\n");
}

// The rows of a captured screen down to the last one that shows anything.
std::vector<std::string> ShownRows(const std::string& screen) {
  std::vector<std::string> rows = Rows(screen);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The shell waits for a command: its prompt on the last row that shows anything.
bool AtPrompt(const std::string& screen) {
  const std::vector<std::string> rows = ShownRows(screen);
  return !rows.empty() && rows.back() == "sh>";
}

// The program that the shell in the window runs: the last of the window's line of processes
// (the window's shell, the interactive shell, the program), each the only child of the one
// before.
pid_t ShellChild(const Tmux& t) {
  const std::string pane = t.Run({"display-message", "-p", "#{pane_pid}"});
  pid_t pid = std::stoi(pane);
  for (;;) {
    const std::string id = std::to_string(pid);
    std::stringstream children(ReadFile("/proc/" + id + "/task/" + id + "/children"));
    pid_t child = 0;
    if (!(children >> child)) return pid;
    pid = child;
  }
}

// The text as one word of a shell's command line.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// Ctrl-Z, or SIGTSTP from outside, on every screen: the terminal is given back as on leaving
// (the shell's output scrolls the whole window), the program stops, and the shell's "fg" has it
// take the terminal again and draw the screen that was showing, which takes keys as before
// (an arrow key moves, no "^[[B" appears). The installation is stopped only once its files are
// all written. After the program ends the shell's terminal is in line mode with echo.
TEST(TmuxInstall, SuspendAndResumeOnEveryScreen) {
  const std::string tmux = FindProgram("tmux");
  const std::string bash = FindProgram("bash");
  if (tmux.empty() || bash.empty()) GTEST_SKIP() << "tmux or bash is not installed";
  struct Place {
    const char* name;
    std::vector<std::string> keys;  // typed after the program started, one send each
    std::string shows;              // once these keys took effect
    std::string after;              // after "fg" and the keys to check that keys work again
  };
  const Place places[] = {
      {"question", {}, "Enter selection:", "%  READ WHATS NEW"},
      {"menu", {"2"}, "%  READ WHATS NEW", "%  UPGRADE INFORMATION"},
      {"viewer", {"2", "Enter"}, " whatsnew.txt ", "[100%]"},
      {"form", {"2", "Up", "Enter"}, "Enter the directories where", "Data Directory /tavrix/"},
      {"installation",
       {"2", "Up", "Enter", "F2"},
       "Creating directories",
       "Installation completed."},
  };
  for (const bool fromOutside : {false, true}) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + (fromOutside ? ", kill -TSTP" : ", Ctrl-Z"));
      TempDir dir;
      ASSERT_NO_FATAL_FAILURE(CopySamplePackage(dir));
      testkit::WriteFile(dir / "shell", "PS1='sh> ' exec " + bash + " --norc --noprofile -i\n",
                         0755);
      const std::string root = dir / "bbs";
      Tmux t(tmux, dir.path(), dir / "shell");
      ASSERT_TRUE(t.WaitFor(AtPrompt)) << t.Screen();
      // Quoted: the build may lie in a directory whose path holds a space.
      t.Text(ShellQuoted(testkit::InstallProgram()));
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitForText("Enter selection:")) << t.Screen();
      for (const std::string& key : place.keys) {
        if (key == "F2") {
          // The system directory moves to the test's own.
          t.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
          t.Text(root);
          ASSERT_TRUE(t.WaitForText("System Directory " + root)) << t.Screen();
        }
        if (key.size() == 1) {
          t.Text(key);
        } else {
          t.Keys({key});
        }
        if (key == "F2" && !fromOutside) t.Keys({"C-z"});
      }
      ASSERT_TRUE(t.WaitForText(place.shows)) << t.Screen();
      if (fromOutside) {
        const pid_t child = ShellChild(t);
        ASSERT_GT(child, 0);
        ASSERT_EQ(::kill(child, SIGTSTP), 0);
      } else if (std::string_view(place.name) != "installation") {
        t.Keys({"C-z"});
      }
      ASSERT_TRUE(t.WaitForText("Stopped")) << t.Screen();
      if (std::string_view(place.name) == "installation") {
        // Stopped only after the last step: the configuration holds the chosen directory.
        EXPECT_EQ(
            testpkg::ShortStringField(ReadFile(root + "/tavrix.dat"), layout::config::kSystemDir),
            root + "/");
      }
      // The whole window scrolls: no scroll region was left behind.
      t.Text("seq 1 60");
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitFor([](const std::string& s) {
        const std::vector<std::string> rows = Rows(s);
        return rows.size() >= 25 && rows[23] == "60" && rows[24] == "sh>";
      })) << t.Screen();

      t.Text("fg");
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitForText(place.shows)) << "drawn again:\n" << t.Screen();
      if (std::string_view(place.name) == "question") {
        t.Text("2");
      } else if (std::string_view(place.name) == "menu") {
        t.Keys({"Down"});
      } else if (std::string_view(place.name) == "viewer") {
        t.Keys({"End"});
      } else if (std::string_view(place.name) == "form") {
        t.Keys({"Down"});
      }
      ASSERT_TRUE(t.WaitForText(place.after)) << t.Screen();
      EXPECT_EQ(t.Screen().find("^["), std::string::npos) << t.Screen();

      // Leaving: Ctrl-C before the installation, two keys after it.
      if (std::string_view(place.name) == "installation") {
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForText("Press any key to close")) << t.Screen();
        t.Keys({"Enter"});
      } else {
        t.Keys({"C-c"});
      }
      ASSERT_TRUE(t.WaitFor(AtPrompt)) << t.Screen();
      t.Text("stty -a | tr ' ' '\\n' | grep -x -e -icanon -e -echo -e -isig | wc -l");
      t.Keys({"Enter"});
      EXPECT_TRUE(t.WaitFor([](const std::string& s) {
        const std::vector<std::string> rows = ShownRows(s);
        return rows.size() >= 2 && rows[rows.size() - 2] == "0" && rows.back() == "sh>";
      })) << "line mode with echo:\n"
          << t.Screen();
    }
  }
}

}  // namespace
}  // namespace tavrix
