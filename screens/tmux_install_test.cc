// Whole interactive installations typed into tmux as a person would: the code-page question,
// both documents, the form and the closing page, in a UTF-8 terminal of 80 x 25, and in one of
// 80 x 24 that is enlarged on the way; and the shell's terminal after leaving a window that was
// enlarged.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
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
      : program_(std::move(program)), socket_("tavrix-screens-" + std::to_string(::getpid())) {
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

}  // namespace
}  // namespace tavrix
