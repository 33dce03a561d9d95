// Signals in the middle of an extraction, in each console mode. SIGTERM: the archive holds a
// program of 1 GiB (WriteSparsePackage); as soon as the new file for it grows, the installer is
// sent SIGTERM. It must die by the signal and leave nothing of the new file it was writing.
// Extract mode keeps the files written before; replace mode removes every file it staged, so the
// installation is as it was; the automated installation removes everything it made. SIGKILL
// cannot be handled: killed at any point of a replace, each name must hold its old or its new
// content, hidden files of the run may be left beside them, and the next run removes those and
// finishes the upgrade.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "support/fd.h"
#include "support/strings.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"
#include "testkit/test_package.h"

namespace tavrix::fault {
namespace {

using testkit::TempDir;

// Starts the installer in cwd with its output going to outPath.
pid_t StartInstaller(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& outPath) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both streams into one file, in the order they were written, as on a terminal.
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::umask(022);
    std::vector<char*> argv;
    const std::string program = testkit::InstallProgram();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

struct Stopped {
  int status = 0;
  std::string out;
};

// Runs the installer in cwd until it writes a file of more than 64 KiB in dir (the big
// program), then sends SIGTERM and waits for the end.
Stopped StopWhenWriting(const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& dir) {
  const std::string outPath = cwd + "/stdout";
  const pid_t pid = StartInstaller(args, cwd, outPath);
  Stopped stopped;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (OpenFileSize(dir, pid) <= 64 << 10) {
    if (::waitpid(pid, &stopped.status, WNOHANG) == pid) {
      ADD_FAILURE() << "the installer ended before it wrote the big file in " << dir;
      stopped.out = testkit::ReadFile(outPath);
      return stopped;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the big file in " << dir << " was not written in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &stopped.status, 0);
  stopped.out = testkit::ReadFile(outPath);
  ::unlink(outPath.c_str());
  return stopped;
}

TEST(Signals, SigtermDuringExtraction) {
  const struct {
    std::string mode;
    std::string label;  // of the file line that is begun; none: the group line
  } kCases[] = {{"extract", "Extracting: "}, {"replace", "Replacing: "}, {"auto", ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const std::string pkg = dir / "pkg";
    ::mkdir(pkg.c_str(), 0755);
    WriteSparsePackage(pkg);
    const std::string target = dir / "bbs/";
    if (c.mode == "replace") {
      MakeInstallation(target);
      testkit::WriteFile(target + "tavrix", "old tavrix", 0755);
    }
    if (c.mode == "extract") ::mkdir(target.c_str(), 0755);
    // The sparse archive is too big to read whole: beside the target, only names are compared.
    const std::vector<std::string> packageFiles = testkit::ListFiles(pkg);
    Tree expected = Snapshot(target);

    std::vector<std::string> args{c.mode, target};
    if (c.mode == "extract") args.insert(args.begin() + 1, "*");
    Stopped stopped = StopWhenWriting(args, pkg, dir / "bbs");
    ASSERT_TRUE(WIFSIGNALED(stopped.status)) << stopped.out;
    EXPECT_EQ(WTERMSIG(stopped.status), SIGTERM);

    // Stopped inside the big file: its line is begun, and what follows says what was undone.
    std::string begun = c.label + ShortenPath(target + "tavrix", 62, ' ');
    if (c.mode == "replace") {
      begun += "\nNothing was replaced: the installation is as it was\n\nOperations complete\n\n";
    } else if (c.mode == "auto") {
      begun = "Extracting: Root files\nRemoved what this installation had created\n";
    }
    EXPECT_TRUE(stopped.out.ends_with(begun)) << stopped.out;

    // The new file for tavrix is gone; an old tavrix is as it was. Only extract mode keeps the
    // file it wrote before.
    if (c.mode == "extract") expected["txd"] = File(kSparseTxd, 0755);
    EXPECT_EQ(Snapshot(target), expected);
    EXPECT_EQ(testkit::ListFiles(pkg), packageFiles);
    std::set<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      beside.insert(e.path().filename());
    }
    std::set<std::string> expectedBeside{"pkg"};
    if (c.mode != "auto") expectedBeside.insert("bbs");
    EXPECT_EQ(beside, expectedBeside);
  }
}

// Runs the installer in cwd and sends it sig (SIGKILL unless told): at the first change of
// `watched` that `at` accepts (an inotify event mask and name), or, without `at`, after `delay`.
// Returns the wait status; an installer that ends first gets no signal.
int KillDuring(const std::vector<std::string>& args, const std::string& cwd,
               const std::string& watched,
               const std::function<bool(std::uint32_t, std::string_view)>& at,
               std::chrono::microseconds delay, int sig = SIGKILL) {
  UniqueFd events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!events.valid() ||
      ::inotify_add_watch(events.get(), watched.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ADD_FAILURE() << "no inotify watch on " << watched;
    return -1;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartInstaller(args, cwd, "/dev/null");
  int status = 0;
  for (bool killed = false;;) {
    if (::waitpid(pid, &status, killed ? 0 : WNOHANG) == pid) return status;
    if (!at && std::chrono::steady_clock::now() - start >= delay) {
      ::kill(pid, sig);
      killed = true;
      continue;
    }
    pollfd ready{events.get(), POLLIN, 0};
    ::poll(&ready, 1, 1);
    alignas(inotify_event) char buffer[16384];
    const ssize_t got = ::read(events.get(), buffer, sizeof buffer);
    for (ssize_t offset = 0; at && offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      if (!killed && at(event->mask, event->len > 0 ? event->name : "")) {
        ::kill(pid, sig);
        killed = true;
      }
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(Signals, SigkillDuringReplaceLeavesOldOrNewFiles) {
  constexpr std::size_t kSize = 8 << 20;
  const std::vector<std::string> programs = {"txd", "tavrix", "tvedit"};
  auto oldBytes = [](const std::string& name) { return name + testpkg::FilledBytes(kSize); };
  auto newBytes = [](const std::string& name) { return name + testkit::Pattern(kSize); };

  TempDir dir;
  const std::string pkg = dir / "pkg";
  ::mkdir(pkg.c_str(), 0755);
  testkit::ArchiveBuilder archive;
  for (const std::string& name : programs) archive.Add(name, "ROOT", newBytes(name), true);
  archive.Add("prompts.dat", "DATA", "new prompts");
  WritePackage(pkg, archive);
  const std::string root = dir / "bbs/";

  auto prepare = [&] {
    std::filesystem::remove_all(root);
    MakeInstallation(root);
    for (const std::string& name : programs) testkit::WriteFile(root + name, oldBytes(name), 0755);
    testkit::WriteFile(root + "data/prompts.dat", "old prompts");
  };
  // Every name holds its old or its new file, whole; returns how many hidden files were left.
  auto check = [&] {
    int left = 0;
    std::set<std::string> others;
    for (const auto& [path, node] : Snapshot(root)) {
      SCOPED_TRACE(path);
      const std::string name = path.substr(path.rfind('/') + 1);
      if (std::find(programs.begin(), programs.end(), name) != programs.end()) {
        EXPECT_TRUE(node == File(oldBytes(name), 0755) || node == File(newBytes(name), 0755));
      } else if (name.starts_with(".")) {
        ++left;
        bool named = name.starts_with(".prompts.dat.");
        for (const std::string& target : programs) named |= name.starts_with("." + target + ".");
        EXPECT_TRUE(named);
        EXPECT_TRUE(name.ends_with(".tmp"));
      } else {
        others.insert(path);
        if (name == "prompts.dat") {
          EXPECT_TRUE(node == File("old prompts") || node == File("new prompts"));
        }
      }
    }
    EXPECT_EQ(others, (std::set<std::string>{"data", "data/prompts.dat", "tavrix.dat"}));
    return left;
  };
  // The next run removes what a killed one left and finishes the upgrade.
  auto finish = [&] {
    const int status = KillDuring({"replace", root}, pkg, root, nullptr, std::chrono::hours(1));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(check(), 0);
    for (const std::string& name : programs) {
      EXPECT_TRUE(testkit::ReadFile(root + name) == newBytes(name)) << name;
    }
    EXPECT_EQ(testkit::ReadFile(root + "data/prompts.dat"), "new prompts");
  };

  // A whole run, to learn how long one takes.
  prepare();
  const auto start = std::chrono::steady_clock::now();
  const int whole = KillDuring({"replace", root}, pkg, root, nullptr, std::chrono::hours(1));
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0);
  EXPECT_EQ(check(), 0);
  for (const std::string& name : programs) {
    ASSERT_TRUE(testkit::ReadFile(root + name) == newBytes(name)) << name;
  }

  // Killed as each new file appears and as each takes its name, and at even steps of a run.
  struct Point {
    std::string label;
    std::function<bool(std::uint32_t, std::string_view)> at;
    std::chrono::microseconds delay{0};
  };
  std::vector<Point> points;
  for (const std::string& name : programs) {
    points.push_back({name + " begun", [name](std::uint32_t mask, std::string_view entry) {
                        return (mask & IN_CREATE) && entry.starts_with("." + name + ".");
                      }});
    points.push_back({name + " renamed", [name](std::uint32_t mask, std::string_view entry) {
                        return (mask & IN_MOVED_TO) && entry == name;
                      }});
  }
  constexpr int kSteps = 8;
  for (int step = 0; step < kSteps; ++step) {
    points.push_back({"step " + std::to_string(step), nullptr, length * step / kSteps});
  }
  // SIGTERM as the first name takes its new file waits until every name has: the run then ends
  // by the signal with the whole set new and nothing left beside it.
  prepare();
  const int termed = KillDuring(
      {"replace", root}, pkg, root,
      [&](std::uint32_t mask, std::string_view entry) {
        return (mask & IN_MOVED_TO) && entry == programs.front();
      },
      {}, SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(termed) && WTERMSIG(termed) == SIGTERM);
  EXPECT_EQ(check(), 0);
  for (const std::string& name : programs) {
    EXPECT_TRUE(testkit::ReadFile(root + name) == newBytes(name)) << name;
  }

  int leftOver = 0;
  for (const Point& point : points) {
    SCOPED_TRACE("killed at " + point.label);
    prepare();
    const int status = KillDuring({"replace", root}, pkg, root, point.at, point.delay);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    leftOver += check() > 0 ? 1 : 0;
    finish();
  }
  // How many runs were caught with hidden files, for the reader of the log; what the test checks
  // are the guarantees above.
  std::printf("hidden files left by %d of %zu killed runs\n", leftOver, points.size());
}

}  // namespace
}  // namespace tavrix::fault
