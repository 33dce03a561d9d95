#include "console/resize_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace tavrix {

namespace {

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gStopAsked = 0;
volatile std::sig_atomic_t gContinued = 0;
volatile std::sig_atomic_t gWakeFd = -1;

// Async-signal-safe: a flag and one byte into a pipe that never blocks.
void OnSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGWINCH) gResized = 1;
  if (sig == SIGTSTP) gStopAsked = 1;
  if (sig == SIGCONT) gContinued = 1;
  if (gWakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWakeFd, &byte, 1);
  }
  errno = savedErrno;
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

ResizeSignal::ResizeSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    reader_.reset(fds[0]);
    writer_.reset(fds[1]);
  }
  gResized = 0;
  gStopAsked = 0;
  gContinued = 0;
  gWakeFd = writer_.get();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Waits on the keyboard are restarted or woken through the pipe, never broken off.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous_);
  ::sigaction(SIGTSTP, &action, &previousStop_);
  ::sigaction(SIGCONT, &action, &previousContinue_);
}

ResizeSignal::~ResizeSignal() {
  ::sigaction(SIGWINCH, &previous_, nullptr);
  ::sigaction(SIGTSTP, &previousStop_, nullptr);
  ::sigaction(SIGCONT, &previousContinue_, nullptr);
  gWakeFd = -1;
}

bool ResizeSignal::Take() {
  // Looked at between every two pieces of a file: no system call while nothing came.
  if (!gResized && !gStopAsked && !gContinued) return false;
  std::array<char, 64> drain{};
  if (reader_.valid()) {
    while (::read(reader_.get(), drain.data(), drain.size()) > 0) {
    }
  }
  return TakeFlag(gResized);
}

bool ResizeSignal::TakeStop() {
  return TakeFlag(gStopAsked);
}

bool ResizeSignal::TakeContinued() {
  return TakeFlag(gContinued);
}

}  // namespace tavrix
