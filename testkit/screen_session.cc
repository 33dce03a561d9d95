/*
 * Runs the installer as a child process on a pseudo-terminal and replays everything it writes into
 * a terminal emulator, so tests can read the screen and type keys. The constructor builds the
 * child's environment and program path before fork, and the child only rewires descriptors and
 * execs. FeedOnce is the single place output is read: each read goes into both received_ and
 * screen_. WaitFor, Settle, WaitForEnd and Resize are all built on it. WaitForEnd reaps the child
 * and records the outcome in ending_, which also tells the destructor whether a kill is still
 * needed. The free functions at the end recognise installer screens and step through them.
 */
#include "testkit/screen_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/fd.h"
#include "testkit/process.h"

namespace tavrix::screentest {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, because poll treats a negative timeout as wait
// forever.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// In the child, between fork and exec: only plain system calls.
[[noreturn]] void StartInstaller(const InstallerSession::Options& options, int master, int slave,
                                 const char* program, char* const* environment) {
  ::close(master);
  // setsid gives the child a new session with no terminal, and TIOCSCTTY then makes the slave its
  // controlling terminal, so closing the master delivers SIGHUP. Exit codes 123 to 127 tell which
  // child step failed.
  if (options.controllingTerminal) {
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(124);
  } else if (::setsid() < 0) {
    ::_exit(124);
  }
  int input = slave;
  // Only input is redirected here; output and errors still go to the slave.
  if (options.stdinAtEnd) input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) {
    ::_exit(123);
  }
  // The slave is now duplicated onto 0, 1 and 2. It is closed only when it is a separate
  // descriptor, since closing it when it is 0 to 2 would drop a standard stream.
  if (slave > 2) ::close(slave);
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
  ::umask(022);
  // Groups, then gid, then uid: once setuid succeeds the process can no longer change its groups
  // or gid.
  if (options.user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 ||
        ::setuid(*options.user) != 0) {
      ::_exit(125);
    }
  }
  // The program path doubles as argv[0], and no other arguments are passed.
  char* const argv[] = {const_cast<char*>(program), nullptr};
  ::execve(program, argv, environment);
  ::_exit(127);
}

// Every other field keeps its default, including the TestTerminal size and TERM=xterm.
InstallerSession::Options OptionsIn(const std::string& cwd) {
  InstallerSession::Options options;
  options.cwd = cwd;
  return options;
}

}  // namespace

TerminalSize TestTerminal() {
  TerminalSize size;
  if (const char* text = std::getenv("TAVRIX_TEST_TERMINAL")) {
    // "132x50" gives 132 columns and 50 rows. "132" alone matches one field and throws. An unset
    // variable keeps 80 x 25.
    if (std::sscanf(text, "%dx%d", &size.cols, &size.rows) != 2) {
      throw std::runtime_error("TAVRIX_TEST_TERMINAL is not COLSxROWS");
    }
  }
  return size;
}

// The pty reports the requested size, even 0 x 0, while the emulator falls back to 80 x 25 for any
// size that is not positive.
InstallerSession::InstallerSession(const Options& options)
    : pty_(Pty::Open(options.cols, options.rows)),
      screen_(options.cols > 0 ? options.cols : 80, options.rows > 0 ? options.rows : 25,
              options.charset) {
  screen_.UsePictureCoordinates();
  // Read before fork, so it shows the mode before the installer could change it.
  if (::tcgetattr(pty_.slave.get(), &initialMode_) != 0) {
    throw std::runtime_error("tcgetattr of the pty failed");
  }
  const std::string program =
      options.user ? testkit::ReachableCopy(testkit::InstallProgram()) : testkit::InstallProgram();
  // The test's own environment, with TERM as the options say.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // Every inherited TERM is dropped, so an unset options.term leaves the installer with no TERM
    // at all.
    if (!std::string_view(*variable).starts_with("TERM=")) variables.emplace_back(*variable);
  }
  if (options.term) variables.push_back("TERM=" + *options.term);
  std::vector<char*> environment;
  // These pointers point into variables, which must not change from here on. After fork the child
  // uses only this prepared array.
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // StartInstaller never returns: the child either becomes the installer or exits.
  if (pid_ == 0) {
    StartInstaller(options, pty_.master.get(), pty_.slave.get(), program.c_str(),
                   environment.data());
  }
}

InstallerSession::InstallerSession(const std::string& cwd) : InstallerSession(OptionsIn(cwd)) {}

InstallerSession::~InstallerSession() {
  // Skipped when WaitForEnd has already reaped the child, including after its own timeout kill.
  // Waiting here avoids leaving a zombie.
  if (!ending_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    WaitPidRetrying(pid_, &status, 0);
  }
}

termios InstallerSession::CurrentMode() const {
  termios mode{};
  if (::tcgetattr(pty_.slave.get(), &mode) != 0) {
    throw std::runtime_error("tcgetattr of the pty failed");
  }
  return mode;
}

void InstallerSession::SetMode(const termios& mode) const {
  if (::tcsetattr(pty_.slave.get(), TCSANOW, &mode) != 0) {
    throw std::runtime_error("tcsetattr of the pty failed");
  }
}

void InstallerSession::Type(std::string_view keys) const {
  pty_.Type(std::string(keys));
}

// Does one poll and at most one read of 4096 bytes. It returns false on a timeout, a read error or
// end of file.
bool InstallerSession::FeedOnce(int waitMs) {
  if (!pty_.master.valid()) {
    ::poll(nullptr, 0, waitMs);  // hung up: nothing comes any more
    return false;
  }
  pollfd p{pty_.master.get(), POLLIN, 0};
  const int ready = ::poll(&p, 1, waitMs);
  if (ready <= 0) return false;
  std::array<char, 4096> chunk{};
  const ssize_t n = ::read(pty_.master.get(), chunk.data(), chunk.size());
  if (n <= 0) return false;
  const std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
  received_.append(bytes);
  screen_.Feed(bytes);
  return true;
}

bool InstallerSession::WaitFor(const std::function<bool(const Screen&)>& done, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The predicate is checked before anything is read, so a screen that already matches returns
  // true even with a zero timeout.
  while (!done(screen_)) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    // Waits in slices of at most 50 ms. With 120 ms left the slices are 50, 50 and then about 20.
    FeedOnce(std::min(left, 50));
  }
  return true;
}

bool InstallerSession::WaitForText(int col, int row, std::string_view text, int timeoutMs) {
  return WaitFor(
      [&](const Screen& s) { return s.Text(col, row, static_cast<int>(text.size())) == text; },
      timeoutMs);
}

void InstallerSession::Settle(int quietMs) {
  // Ends at the first poll that sees nothing for quietMs.
  while (FeedOnce(quietMs)) {
  }
}

InstallerSession::Ending InstallerSession::WaitForEnd(int timeoutMs) {
  if (ending_) return *ending_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // WNOHANG keeps the loop feeding output while the child runs, so the child is never left
    // blocked on a full pty.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (MillisecondsLeft(deadline) == 0) {
      ::kill(pid_, SIGKILL);
      WaitPidRetrying(pid_, &status, 0);
      // A default Ending (ended false, exitCode -1) marks a timeout, and this is cached like a
      // real ending.
      ending_ = Ending{};
      return *ending_;
    }
    FeedOnce(20);
  }
  // The child has exited; what it wrote before exiting is still drained into the screen.
  while (FeedOnce(0)) {
  }
  Ending ending;
  ending.ended = true;
  // Exactly one of these holds for a reaped child, so exitCode stays -1 when a signal ended it.
  if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  ending_ = ending;
  return ending;
}

void InstallerSession::Resize(int cols, int rows) {
  // Whatever the installer sent for the old size is read at that size first.
  while (FeedOnce(0)) {
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
  // process group.
  if (::ioctl(pty_.master.get(), TIOCSWINSZ, &size) != 0) {
    throw std::runtime_error("TIOCSWINSZ failed");
  }
  screen_.Resize(cols, rows);
}

void InstallerSession::HangUp() {
  // With controllingTerminal set, closing the master sends the installer SIGHUP.
  pty_.master.reset();
}

void InstallerSession::Signal(int sig) const {
  ::kill(pid_, sig);
}

bool SameMode(const termios& a, const termios& b) {
  // Only the flag words and VMIN/VTIME are compared. Other control characters and line speeds may
  // differ.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

::testing::AssertionResult RunSteps(InstallerSession& session, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    session.Type(steps[i].keys);
    if (!session.WaitFor(steps[i].shows)) {
      // Steps are numbered from 1 in the message.
      return ::testing::AssertionFailure()
             << "step " << i + 1 << " (" << steps[i].what << ") did not come; the screen:\n"
             << session.screen().Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

bool ShowsCodepageQuestion(const Screen& s) {
  return s.Text(1, 10, 17) == "Enter selection: ";
}

bool Shows(const Screen& s, int col, int row, std::string_view text) {
  return s.Text(col, row, static_cast<int>(text.size())) == text;
}

bool ShowsMenu(const Screen& s, int selected) {
  static const char* const kItems[] = {
      "     %  INSTALL TAVRIX BBS     ",
      "     %  READ WHATS NEW         ",
      "     %  UPGRADE INFORMATION    ",
      "     %  ABORT INSTALLATION     ",
  };
  // Items sit on rows 17 to 20 from column 25, 31 cells each, and every cell must carry the
  // expected attribute. With a selected value outside 1 to 4, all four items must have attribute
  // 7.
  for (int item = 1; item <= 4; ++item) {
    const std::string text = kItems[item - 1];
    const std::uint8_t attr = item == selected ? 31 : 7;
    if (s.Text(25, 16 + item, 31) != text) return false;
    if (s.Attrs(25, 16 + item, 31) != std::vector<std::uint8_t>(31, attr)) return false;
  }
  return true;
}

bool ShowsFormHeading(const Screen& s) {
  return s.Text(13, 13, 55) == "Enter the directories where Tavrix should be installed:";
}

bool AnswerCodepage(InstallerSession& session, std::string_view answer) {
  if (!session.WaitFor(ShowsCodepageQuestion)) return false;
  session.Type(answer);
  // The menu must come up with item 2 selected.
  return session.WaitFor([](const Screen& s) { return ShowsMenu(s, 2); });
}

bool OpenForm(InstallerSession& session) {
  session.Type(keys::kUp);
  // Assumes item 2 is selected, so one Up lands on item 1.
  if (!session.WaitFor([](const Screen& s) { return ShowsMenu(s, 1); })) return false;
  session.Type(keys::kEnter);
  // The form is ready once the system directory field is being edited.
  return session.WaitFor([](const Screen& s) {
    return ShowsFormHeading(s) && s.Attr(30, 15) == 31 && s.CursorX() == 38 && s.CursorY() == 15;
  });
}

bool TypeSystemDir(InstallerSession& session, std::string_view path) {
  std::string keys;
  // Eight backspaces erase the eight characters "/tavrix/" left of the cursor.
  for (int i = 0; i < 8; ++i) keys += keys::kBackspace;
  keys += path;
  session.Type(keys);
  return session.WaitFor([&](const Screen& s) {
    // The trailing blank cell checks that no old text remains after the path. For "/bbs/" it
    // compares 6 cells against "/bbs/ ".
    return s.Text(30, 15, static_cast<int>(path.size()) + 1) == std::string(path) + " ";
  });
}

}  // namespace tavrix::screentest
