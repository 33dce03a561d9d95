#include "console/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "console/resize_signal.h"
#include "support/fd.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr char kEsc = 27;

// What a signal handler needs to give the terminal back. Filled while `armed` is 0, so a handler
// never sees a half-written record.
struct SignalRestore {
  volatile std::sig_atomic_t armed = 0;
  const Terminal* owner = nullptr;
  int fd = -1;
  bool haveTermios = false;
  termios saved{};
  char closing[64] = {};
  std::size_t closingLength = 0;
};

SignalRestore gSignalRestore;

}  // namespace

std::optional<WindowSize> QueryWindowSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return WindowSize{size.ws_col, size.ws_row};
}

Terminal::Terminal(bool active, int fd) : fd_(fd), active_(active) {}

Terminal::~Terminal() {
  DisarmSignalRestore();
  signals_.reset();
}

void Terminal::LearnSize() {
  const WindowSize size = QueryWindowSize(fd_).value_or(WindowSize{cols_, rows_});
  cols_ = size.Cols;
  rows_ = size.Rows;
}

void Terminal::SaveAndEnterRawMode() {
  if (!active_) return;
  haveSaved_ = ::tcgetattr(fd_, &saved_) == 0;
  EnterRawMode();
}

void Terminal::EnterRawMode() {
  ArmSignalRestore();
  if (!haveSaved_) return;
  termios raw = saved_;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSANOW, &raw);
}

void Terminal::LeaveRawMode() {
  if (active_ && haveSaved_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

void Terminal::ArmSignalRestore() {
  SignalRestore& r = gSignalRestore;
  r.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.owner = this;
  r.fd = fd_;
  r.haveTermios = haveSaved_;
  r.saved = saved_;
  std::string closing =
      std::string(1, kEsc) + "[0m" + kEsc + "[r" + kEsc + "[" + IntToText(rows_) + ";1H\r\n";
  r.closingLength = std::min(closing.size(), sizeof r.closing);
  std::copy_n(closing.data(), r.closingLength, r.closing);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.armed = 1;
}

void Terminal::DisarmSignalRestore() {
  if (gSignalRestore.owner != this) return;
  gSignalRestore.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gSignalRestore.owner = nullptr;
}

void Terminal::RestoreFromSignal() {
  SignalRestore& r = gSignalRestore;
  if (!r.armed) return;
  r.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int savedErrno = errno;
  WriteAll(r.fd, r.closing, r.closingLength);
  // After the bytes, which the raw mode still lets through unchanged.
  if (r.haveTermios) ::tcsetattr(r.fd, TCSANOW, &r.saved);
  errno = savedErrno;
}

void Terminal::FollowSignals() {
  if (active_ && ::isatty(fd_)) signals_ = std::make_unique<ResizeSignal>();
}

void Terminal::Stop() {
  Flush();
  // The bytes of the signal restore, then the attributes: as a signal that ends the program
  // would leave the terminal.
  RestoreFromSignal();
  struct sigaction stop {};
  struct sigaction previous {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &previous);
  // Stops here, as the shell's Ctrl-Z would have; returns once the process goes on.
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &previous, nullptr);
  if (signals_) {
    signals_->TakeStop();
    signals_->TakeContinued();
    signals_->Take();
  }
  EnterRawMode();
}

void Terminal::Flush() {
  if (length_ == 0) return;
  // A signal (a change of size, say) may cut a write short: the rest still goes.
  if (active_) WriteAll(fd_, buffer_.data(), length_);
  length_ = 0;
}

}  // namespace tavrix
