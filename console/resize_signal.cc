#include "console/resize_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace tavrix {

namespace {

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gWakeFd = -1;

// Async-signal-safe: a flag and one byte into a pipe that never blocks.
void OnResize(int) {
  const int savedErrno = errno;
  gResized = 1;
  if (gWakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWakeFd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

ResizeSignal::ResizeSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    reader_.reset(fds[0]);
    writer_.reset(fds[1]);
  }
  gResized = 0;
  gWakeFd = writer_.get();
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  // Waits on the keyboard are restarted or woken through the pipe, never broken off.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous_);
}

ResizeSignal::~ResizeSignal() {
  ::sigaction(SIGWINCH, &previous_, nullptr);
  gWakeFd = -1;
}

bool ResizeSignal::Take() {
  if (!gResized) return false;
  gResized = 0;
  std::array<char, 64> drain{};
  if (reader_.valid()) {
    while (::read(reader_.get(), drain.data(), drain.size()) > 0) {
    }
  }
  return true;
}

}  // namespace tavrix
