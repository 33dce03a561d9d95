/*
 * Opens the descriptor pairs that tests use in place of a real terminal. Pty::Drain relies on a
 * marker written on the slave arriving at the master after all earlier output. Every failure
 * throws a runtime_error naming the call that failed.
 */
#include "testkit/terminal_fds.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace tavrix::screentest {

namespace {

// Bytes that no screen operation sends: marks the end of what a test drains.
constexpr std::string_view kMarker = "\x1d<drained>\x1d";
constexpr int kDrainTimeoutMs = 10000;

void Fail(const std::string& what) {
  throw std::runtime_error(what + " failed");
}

}  // namespace

Pty Pty::Open(int cols, int rows) {
  Pty pty;
  // O_NOCTTY keeps the test process from gaining this terminal as its controlling terminal.
  pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!pty.master.valid()) Fail("posix_openpt");
  if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) Fail("unlockpt");
  std::array<char, 128> name{};
  if (::ptsname_r(pty.master.get(), name.data(), name.size()) != 0) Fail("ptsname_r");
  pty.slave.reset(::open(name.data(), O_RDWR | O_NOCTTY));
  if (!pty.slave.valid()) Fail("open of the pty slave");
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  if (::ioctl(pty.master.get(), TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  return pty;
}

void Pty::MakeRaw() const {
  termios mode{};
  if (::tcgetattr(slave.get(), &mode) != 0) Fail("tcgetattr");
  ::cfmakeraw(&mode);
  if (::tcsetattr(slave.get(), TCSANOW, &mode) != 0) Fail("tcsetattr");
}

std::string Pty::Drain() const {
  if (!WriteAll(slave.get(), kMarker.data(), kMarker.size())) Fail("write of the drain marker");
  std::string got;
  std::array<char, 4096> chunk{};
  // Loops until the collected bytes end with the marker. Any single poll that waits
  // kDrainTimeoutMs without data throws.
  while (got.size() < kMarker.size() ||
         got.compare(got.size() - kMarker.size(), kMarker.size(), kMarker) != 0) {
    pollfd p{master.get(), POLLIN, 0};
    const int ready = RetryAfterSignal([&] { return ::poll(&p, 1, kDrainTimeoutMs); });
    if (ready <= 0) Fail("waiting for the pty's output");
    const ssize_t n = ReadRetrying(master.get(), chunk.data(), chunk.size());
    if (n <= 0) Fail("read of the pty master");
    got.append(chunk.data(), static_cast<std::size_t>(n));
  }
  // The marker is cut off, leaving only what came before it.
  got.resize(got.size() - kMarker.size());
  return got;
}

void Pty::Type(const std::string& bytes) const {
  if (!WriteAll(master.get(), bytes.data(), bytes.size())) Fail("write to the pty master");
}

PacketPipe PacketPipe::Open() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) Fail("socketpair");
  PacketPipe pipe;
  pipe.reader.reset(fds[0]);
  pipe.writer.reset(fds[1]);
  return pipe;
}

std::vector<std::string> PacketPipe::Packets() const {
  std::vector<std::string> packets;
  std::string buffer(65536, '\0');
  for (;;) {
    // MSG_DONTWAIT makes an empty queue end the loop with EAGAIN instead of blocking.
    const ssize_t n = RetryAfterSignal(
        [&] { return ::recv(reader.get(), buffer.data(), buffer.size(), MSG_DONTWAIT); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A result of 0, or any other error, throws.
    if (n <= 0) Fail("recv of a packet");
    packets.emplace_back(buffer.data(), static_cast<std::size_t>(n));
  }
  return packets;
}

Pipe Pipe::Open() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
  Pipe pipe;
  pipe.reader.reset(fds[0]);
  pipe.writer.reset(fds[1]);
  return pipe;
}

}  // namespace tavrix::screentest
