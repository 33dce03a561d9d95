// Owned file descriptors and whole-buffer reads and writes.
#pragma once

#include <sys/types.h>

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

// Reads until `size` bytes arrived or the file ended; retries after signals. Returns the
// number of bytes read, or -1 when a read failed.
ssize_t ReadFull(int fd, void* buffer, std::size_t size);
// The same from a given offset of the file, without moving its read position.
ssize_t PreadFull(int fd, void* buffer, std::size_t size, off_t offset);
// Writes all `size` bytes; retries after signals and short writes. False when a write failed.
bool WriteAll(int fd, const void* buffer, std::size_t size);

}  // namespace tavrix
