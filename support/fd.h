// Owned file descriptors, the system calls that a signal may interrupt, retried in one place,
// and whole-buffer reads and writes.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace tavrix {

// Closes its descriptor when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held so far; returns false when that close reported an error
  // (a delayed write error shows up here).
  bool reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Runs a system call (one that answers -1 and sets errno when it fails) again for as long as a
// signal interrupts it, so that no caller loops on EINTR; returns its last answer.
template <typename Call>
auto RetryAfterSignal(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// One read, write, pread, open or waitpid, retried after signals.
ssize_t ReadRetrying(int fd, void* buffer, std::size_t size);
ssize_t WriteRetrying(int fd, const void* buffer, std::size_t size);
ssize_t PreadRetrying(int fd, void* buffer, std::size_t size, off_t offset);
int OpenRetrying(const char* path, int flags, mode_t mode = 0);
pid_t WaitPidRetrying(pid_t pid, int* status, int options);

// Reads until `size` bytes arrived or the file ended; retries after signals. Returns the
// number of bytes read, or -1 when a read failed.
ssize_t ReadFull(int fd, void* buffer, std::size_t size);
// The same from a given offset of the file, without moving its read position.
ssize_t PreadFull(int fd, void* buffer, std::size_t size, off_t offset);
// Writes all `size` bytes; retries after signals and short writes. False when a write failed.
bool WriteAll(int fd, const void* buffer, std::size_t size);

}  // namespace tavrix
