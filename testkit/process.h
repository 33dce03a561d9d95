// The built programs run as processes, and a test's own code run in a child process.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrix::testkit {

// The build directory (holds build/install and build/tvxpack), from TAVRIX_BUILD_DIR.
std::string BuildDir();
std::string InstallProgram();
std::string TvxpackProgram();

// The emulator and its arguments that run the build's programs in a cross build
// (CMAKE_CROSSCOMPILING_EMULATOR); empty in a native build.
std::vector<std::string> Emulator();

// A copy of `program` that every user may run. The build tree may lie under a directory that
// only root can enter (a clone under /root or in a `mktemp -d` directory), so a program that a
// test runs as another user runs from a copy in a directory of mode 0755 under $TMPDIR (or
// /tmp), made once per test process and removed at its end.
std::string ReachableCopy(const std::string& program);

struct RunOptions {
  // argv[0] is the program's path. A program of the build directory runs under Emulator().
  std::vector<std::string> argv;
  std::string cwd;  // empty: the test's own working directory
  std::optional<mode_t> umask;
  // setgid/setuid to this user before exec (tests run as root); the program then runs from
  // ReachableCopy(argv[0]).
  std::optional<uid_t> dropToUid;
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  std::string stdinText;                // fed to the child's standard input
  int timeoutSeconds = 60;              // the child is killed after this
};

struct RunResult {
  int exitCode = -1;   // -1 when it did not exit normally
  int termSignal = 0;  // the signal that ended it, if any
  std::string out;     // standard output
  std::string err;     // standard error
};

RunResult Run(const RunOptions& options);

// A program of the build started in the background and held still, with the test as its
// tracer, right after its first successful flock: from then on it holds its lock for as long as
// the test wants, at a known point of its run, without any hook in the program.
class HeldRun {
 public:
  // Starts argv (argv[0] a program of the build) in cwd with umask 022; returns when the
  // program holds its lock, or when it ended without taking one (held() false).
  HeldRun(std::vector<std::string> argv, const std::string& cwd);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  bool held() const { return held_; }
  // The system does not let the test trace its child (a sandbox that forbids ptrace).
  bool untraceable() const { return untraceable_; }
  // Lets the program go on and waits for its end.
  RunResult Finish();

 private:
  pid_t pid_ = -1;
  bool held_ = false;
  bool untraceable_ = false;
  bool ended_ = false;
  int status_ = 0;
  std::string out_, err_;  // files that receive its output
};

// An unprivileged user id for permission tests (nobody).
inline constexpr uid_t kNobody = 65534;

// Runs body in a forked child and gives back its exit status (body's result), or -1 when the
// child did not exit normally. With asUser the child first becomes that user, since
// permission checks do not apply to root, which runs the tests.
int InChild(const std::function<int()>& body, std::optional<uid_t> asUser = std::nullopt);

}  // namespace tavrix::testkit
