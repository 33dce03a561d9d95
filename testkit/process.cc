/*
 * Starts the build's programs as child processes for tests and collects what they print. Run
 * forks, connects the child's standard streams to pipes and applies the options in the child
 * before exec. It then polls the pipes until both outputs end, killing the child at the deadline.
 * HeldRun forks a traced child and steps it from system call to system call until its first
 * successful flock, leaving it stopped there until Finish detaches it or the destructor kills it.
 * ReachableCopy keeps one copy of a program per process for runs as another user, and InChild runs
 * a function in a forked child.
 */
#include "testkit/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "support/fd.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace tavrix::testkit {

namespace fs = std::filesystem;

std::string BuildDir() {
  const char* dir = std::getenv("TAVRIX_BUILD_DIR");
  if (!dir || !*dir) throw std::runtime_error("TAVRIX_BUILD_DIR is not set");
  return dir;
}
std::string InstallProgram() {
  return BuildDir() + "/install";
}
std::string TvxpackProgram() {
  return BuildDir() + "/tvxpack";
}

namespace {

// The copies of ReachableCopy, each in a directory of its own so that it keeps its name.
class ReachableCopies {
 public:
  const std::string& Of(const std::string& program) {
    auto [it, added] = copies_.try_emplace(program);
    if (added) {
      if (!dir_) dir_.emplace();
      // try_emplace has already added the entry, so the size counts this program: the first copy
      // goes to subdirectory "1", the second to "2".
      const std::string sub = *dir_ / std::to_string(copies_.size());
      const std::string bytes = ReadFile(program);
      // An empty read counts as failure; chmod after mkdir sets 0755 whatever the umask removed.
      if (bytes.empty() || ::mkdir(sub.c_str(), 0755) != 0 || ::chmod(sub.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot copy " + program);
      }
      it->second = sub + "/" + fs::path(program).filename().string();
      WriteFile(it->second, bytes, 0755);
    }
    return it->second;
  }

 private:
  std::optional<TempDir> dir_;
  std::map<std::string, std::string> copies_;
};

void DrainInto(int fd, std::string& out, bool& open) {
  char buffer[65536];
  const ssize_t n = ReadRetrying(fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EAGAIN) {
    open = false;
  }
}

}  // namespace

std::string ReachableCopy(const std::string& program) {
  // Function-local static: one set of copies and one temporary directory for the whole test
  // process, shared by every Run.
  static ReachableCopies copies;
  return copies.Of(program);
}

RunResult Run(const RunOptions& options) {
  std::vector<std::string> args = options.argv;
  // Decided before args[0] is replaced below, because the reachable copy lies outside the build
  // directory yet still needs the emulator.
  const bool ofTheBuild = !args.empty() && args[0].starts_with(BuildDir() + "/");
  if (options.dropToUid && !args.empty()) args[0] = ReachableCopy(args[0]);
  if (ofTheBuild) {
    const std::vector<std::string> emulator = Emulator();
    args.insert(args.begin(), emulator.begin(), emulator.end());
  }
  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC keeps these ends out of the program; dup2 gives descriptors 0 to 2 without the flag,
  // so only those reach it.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // Exit codes 126, 125 and 127 distinguish a failed chdir, a failed change of user and a failed
    // exec.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.umask) ::umask(*options.umask);
    if (options.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.dropToUid) {
      // setgroups and setgid come first because once setuid has dropped root they would be
      // refused.
      if (::setgroups(0, nullptr) != 0 || ::setgid(*options.dropToUid) != 0 ||
          ::setuid(*options.dropToUid) != 0) {
        ::_exit(125);
      }
    }
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The programs under test read no standard input unless a test gives some.
  std::size_t fed = 0;
  int inFd = inPipe[1];
  // Closing the write end at once gives a child that reads standard input an immediate end of
  // file.
  if (options.stdinText.empty()) {
    ::close(inFd);
    inFd = -1;
  }

  RunResult result;
  bool outOpen = true, errOpen = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool killed = false;
  // The loop ends only when both output pipes reach end of file, which comes once every process
  // holding their write ends has closed them.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int count = 0;
    if (outOpen) fds[count++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[count++] = {errPipe[0], POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    // The 100 ms timeout lets the deadline check run even while the child prints nothing.
    int ready = ::poll(fds, static_cast<nfds_t>(count), 100);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == outPipe[0]) DrainInto(outPipe[0], result.out, outOpen);
      if (fds[i].fd == errPipe[0]) DrainInto(errPipe[0], result.err, errOpen);
      if (fds[i].fd == inFd) {
        ssize_t n = ::write(inFd, options.stdinText.data() + fed, options.stdinText.size() - fed);
        if (n > 0) fed += static_cast<std::size_t>(n);
        // A failed write, or all the text written, closes the pipe so the child sees end of file.
        if (n < 0 || fed == options.stdinText.size()) {
          ::close(inFd);
          inFd = -1;
        }
      }
    }
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  if (inFd >= 0) ::close(inFd);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  WaitPidRetrying(pid, &status, 0);
  // A killed child leaves exitCode at -1 and sets termSignal, for example SIGKILL after the
  // timeout.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

HeldRun::HeldRun(std::vector<std::string> argv, const std::string& cwd) {
  const std::vector<std::string> emulator = Emulator();
  argv.insert(argv.begin(), emulator.begin(), emulator.end());
  static int count = 0;
  // The process id and a per-process counter keep apart the output files of concurrent test
  // processes and of several HeldRuns in one process.
  const std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/tavrix-held-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++count);
  out_ = base + ".out";
  err_ = base + ".err";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::umask(022);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Stopped until the tracer has set itself up.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0) ::_exit(125);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // Waits for the child's SIGSTOP; the options below are set during that stop, before exec, so
  // every later stop is already reported with them.
  if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
    ended_ = true;
    status_ = status;
    // A child that exits instead of stopping never reached the SIGSTOP; exit code 125 means
    // PTRACE_TRACEME or raise failed.
    untraceable_ = WIFEXITED(status) && WEXITSTATUS(status) == 125;
    return;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  // From system call to system call until a flock returns 0.
  std::uint64_t number = 0;
  // pass carries a signal that stopped the program into the next PTRACE_SYSCALL, so the program
  // still receives it; 0 resumes it with none.
  int pass = 0;
  while (::ptrace(PTRACE_SYSCALL, pid_, nullptr, pass) == 0) {
    pass = 0;
    if (::waitpid(pid_, &status, 0) != pid_) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      ended_ = true;
      status_ = status;
      return;
    }
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    // With PTRACE_O_TRACESYSGOOD set, system call stops report SIGTRAP | 0x80, which separates
    // them from a plain SIGTRAP such as the exec stop.
    if (sig != (SIGTRAP | 0x80)) {
      // The stop at exec is the tracer's own; any other signal goes to the program.
      if (sig != SIGTRAP && sig != SIGSTOP) pass = sig;
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) continue;
    // The exit stop carries the result but not the number, so the number is kept from the entry
    // stop before it.
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) number = info.entry.nr;
    if (info.op == PTRACE_SYSCALL_INFO_EXIT && number == SYS_flock && info.exit.rval == 0) {
      // Returns with the program still stopped at the exit of that flock, so the lock stays held
      // until Finish or the destructor.
      held_ = true;
      return;
    }
  }
}

RunResult HeldRun::Finish() {
  if (!ended_) {
    // Detached, it runs on as if never traced.
    ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    // Detaching resumes the program from its stop; it is then reaped like any child.
    WaitPidRetrying(pid_, &status_, 0);
    ended_ = true;
  }
  RunResult result;
  if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.termSignal = WTERMSIG(status_);
  result.out = ReadFile(out_);
  result.err = ReadFile(err_);
  return result;
}

HeldRun::~HeldRun() {
  // A program still running is killed and reaped; the output files are removed in every case,
  // after Finish too.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(out_.c_str());
  ::unlink(err_.c_str());
}

int InChild(const std::function<int()>& body, std::optional<uid_t> asUser) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Same order as in Run, setuid last; 254 reports a failed change of user.
    if (asUser &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*asUser) != 0 || ::setuid(*asUser) != 0)) {
      ::_exit(254);
    }
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // Only the low 8 bits of body's result pass through _exit: a result of 256 comes back as 0. A
  // failed fork also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavrix::testkit
