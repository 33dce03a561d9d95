/*
 * Wraps descriptor calls: UniqueFd closes the descriptor it owns before taking another, the
 * *Retrying calls pass each system call through RetryAfterSignal, and ReadFull, PreadFull and
 * WriteAll loop over those calls until the whole buffer has moved.
 */
#include "support/fd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrix {

bool UniqueFd::reset(int fd) {
  bool ok = true;
  // The old descriptor is closed before the new one is stored. The result reports only whether
  // that close succeeded; the new value is kept either way.
  if (fd_ >= 0) ok = ::close(fd_) == 0;
  fd_ = fd;
  return ok;
}

ssize_t ReadRetrying(int fd, void* buffer, std::size_t size) {
  return RetryAfterSignal([&] { return ::read(fd, buffer, size); });
}

ssize_t WriteRetrying(int fd, const void* buffer, std::size_t size) {
  return RetryAfterSignal([&] { return ::write(fd, buffer, size); });
}

ssize_t PreadRetrying(int fd, void* buffer, std::size_t size, off_t offset) {
  return RetryAfterSignal([&] { return ::pread(fd, buffer, size, offset); });
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  return RetryAfterSignal([&] { return ::open(path, flags, mode); });
}

pid_t WaitPidRetrying(pid_t pid, int* status, int options) {
  return RetryAfterSignal([&] { return ::waitpid(pid, status, options); });
}

namespace {

// Reads with `readAt(out, count, done)` until `size` bytes arrived or a read gives none;
// the number of bytes read, or -1 when a read failed.
template <typename ReadAt>
ssize_t FillBuffer(void* buffer, std::size_t size, ReadAt readAt) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = readAt(out + done, size - done, done);
    if (n < 0) return -1;
    // A read that gives nothing, as at end of file, ends the loop with the count so far, which may
    // be below size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t ReadFull(int fd, void* buffer, std::size_t size) {
  return FillBuffer(buffer, size, [fd](char* out, std::size_t count, std::size_t) {
    return ReadRetrying(fd, out, count);
  });
}

ssize_t PreadFull(int fd, void* buffer, std::size_t size, off_t offset) {
  return FillBuffer(buffer, size, [fd, offset](char* out, std::size_t count, std::size_t done) {
    // Each pread starts past what is already in: after 100 of 300 bytes from offset 4096, the next
    // read starts at 4196.
    return PreadRetrying(fd, out, count, offset + static_cast<off_t>(done));
  });
}

bool WriteAll(int fd, const void* buffer, std::size_t size) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = WriteRetrying(fd, in + done, size - done);
    // A write of zero bytes counts as failure too; without that, the loop could spin forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tavrix
