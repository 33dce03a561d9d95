// One whole interactive installation typed into tmux as a person would: the code-page
// question, both documents, the form and the closing page, in a UTF-8 terminal of 80 x 25.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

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

// A tmux server of its own (a private socket, no configuration) with one 80 x 25 window.
class Tmux {
 public:
  // Runs `command` in the window through a shell, which shows its exit status after it.
  Tmux(std::string program, const std::string& cwd, const std::string& command)
      : program_(std::move(program)), socket_("tavrix-screens-" + std::to_string(::getpid())) {
    // The window stays after the shell ends, so that the screen can still be read.
    Run({"new-session", "-d", "-x", "80", "-y", "25", "-c", cwd, "/bin/sh", "-c",
         "\"$0\"; echo \"[exit status $?]\"", command, ";", "set-option", "-w", "-g",
         "remain-on-exit", "on"});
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

TEST(TmuxInstall, PersonInstallsThroughTheScreens) {
  const std::string tmux = FindProgram("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // The bundled sample package, as it ships.
  for (const char* name : {"install_data.tvx", "whatsnew.txt", "upgrade.txt", "unix.install.txt"}) {
    const std::string bytes = ReadFile(testkit::BuildDir() + "/package/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    testkit::WriteFile(dir / name, bytes);
  }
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

}  // namespace
}  // namespace tavrix
