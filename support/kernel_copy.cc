#include "support/kernel_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavrix {

std::int64_t KernelCopy::Copy(int source, std::int64_t offset, int target, std::int64_t count,
                              const std::function<bool()>& stop) {
  if (count > kSpliceAbove && PipeReady()) return Splice(source, offset, target, count, stop);
  return CopyRange(source, offset, target, count);
}

std::int64_t KernelCopy::CopyRange(int source, std::int64_t offset, int target,
                                   std::int64_t count) {
  std::int64_t done = 0;
  while (copyRange_ && done < count) {
    loff_t from = offset + done;
    const ssize_t n = RetryAfterSignal([&] {
      return ::copy_file_range(source, &from, target, nullptr,
                               static_cast<std::size_t>(count - done), 0);
    });
    if (n > 0) {
      done += n;
      continue;
    }
    // Not offered for this pair of files (another file system, an old kernel).
    if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL)) {
      copyRange_ = false;
    }
    break;
  }
  return done;
}

bool KernelCopy::PipeReady() {
  if (pipeRead_.valid() || !splice_) return splice_;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return splice_ = false;
  pipeRead_.reset(ends[0]);
  pipeWrite_.reset(ends[1]);
  // A piece that starts inside a page takes a pipe slot for every page it touches, one more
  // than it fills; a pipe too small for a whole piece would make the splice into it stop short.
  if (::fcntl(pipeWrite_.get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize)) <
      static_cast<int>(kPipeSize)) {
    DropPipe();
    return splice_ = false;
  }
  return true;
}

void KernelCopy::DropPipe() {
  pipeRead_.reset();
  pipeWrite_.reset();
}

std::int64_t KernelCopy::Splice(int source, std::int64_t offset, int target, std::int64_t count,
                                const std::function<bool()>& stop) {
  std::int64_t done = 0;
  while (done < count && !stop()) {
    loff_t from = offset + done;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::int64_t>(count - done, kSplicePiece));
    const ssize_t in = ::splice(source, &from, pipeWrite_.get(), nullptr, piece, 0);
    if (in < 0 && errno == EINTR) continue;  // the signal may be a stop: asked above
    if (in <= 0) {
      if (in < 0 && errno == EINVAL) splice_ = false;  // not offered for the source's files
      return done;
    }
    // Only what reached the target counts.
    std::size_t moved = 0;
    while (moved < static_cast<std::size_t>(in)) {
      const ssize_t out = RetryAfterSignal([&] {
        return ::splice(pipeRead_.get(), nullptr, target, nullptr,
                        std::min(static_cast<std::size_t>(in) - moved, kWritePiece), 0);
      });
      if (out <= 0) {
        if (out < 0 && errno == EINVAL) splice_ = false;  // not offered for the target
        // The bytes still in the pipe are dropped with it.
        DropPipe();
        return done;
      }
      moved += static_cast<std::size_t>(out);
      done += out;
    }
  }
  return done;
}

}  // namespace tavrix
