// SIGTERM in the middle of an extraction, in each console mode. The archive holds a program of
// 1 GiB (WriteSparsePackage); as soon as its target file grows, the installer is sent SIGTERM.
// It must die by the signal, keep the files written before, and write nothing after.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "support/fd.h"
#include "support/strings.h"

namespace tavrix::fault {
namespace {

using testkit::TempDir;

struct Stopped {
  int status = 0;
  std::string out;
};

// Runs the installer in cwd until `file` has data, then sends SIGTERM and waits for the end.
Stopped StopWhenWriting(const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& file) {
  const std::string outPath = cwd + "/stdout";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::umask(022);
    std::vector<char*> argv;
    const std::string program = testkit::InstallProgram();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Stopped stopped;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && st.st_size > 0) break;
    if (::waitpid(pid, &stopped.status, WNOHANG) == pid) {
      ADD_FAILURE() << "the installer ended before it wrote " << file;
      stopped.out = testkit::ReadFile(outPath);
      return stopped;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << file << " was not written in time";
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
    if (c.mode == "replace") MakeInstallation(target);
    if (c.mode == "extract") ::mkdir(target.c_str(), 0755);
    // The sparse archive is too big to read whole: beside the target, only names are compared.
    const std::vector<std::string> packageFiles = testkit::ListFiles(pkg);
    Tree expected = Snapshot(target);

    std::vector<std::string> args{c.mode, target};
    if (c.mode == "extract") args.insert(args.begin() + 1, "*");
    Stopped stopped = StopWhenWriting(args, pkg, target + "tavrix");
    ASSERT_TRUE(WIFSIGNALED(stopped.status)) << stopped.out;
    EXPECT_EQ(WTERMSIG(stopped.status), SIGTERM);

    // Stopped inside the big file: its line is begun, not ended.
    const std::string begun = c.label.empty() ? "Extracting: Root files\n"
                                              : c.label + ShortenPath(target + "tavrix", 62, ' ');
    EXPECT_TRUE(stopped.out.ends_with(begun)) << stopped.out;

    struct stat big;
    ASSERT_EQ(::stat((target + "tavrix").c_str(), &big), 0);
    ASSERT_GT(big.st_size, 0);
    ASSERT_LT(big.st_size, kBigSize);
    ASSERT_LT(big.st_size, 256 << 20) << "the signal came late";
    Tree after = Snapshot(target);
    EXPECT_EQ(after["tavrix"], File(std::string(big.st_size, '\0')));
    if (c.mode == "auto") {
      for (const std::string& d : InstallDirectories()) expected[d] = Directory();
    }
    expected["txd"] = File(kSparseTxd, 0777);
    expected["tavrix"] = after["tavrix"];
    EXPECT_EQ(after, expected);
    EXPECT_EQ(testkit::ListFiles(pkg), packageFiles);
    std::set<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      beside.insert(e.path().filename());
    }
    EXPECT_EQ(beside, (std::set<std::string>{"bbs", "pkg"}));
  }
}

}  // namespace
}  // namespace tavrix::fault
