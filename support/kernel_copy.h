// Copies of a range of one file to the end of another that the kernel makes without passing the
// bytes through this process: through a pipe with splice, or with copy_file_range. Where neither
// is offered for a pair of files, the caller moves the rest through a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "support/fd.h"

namespace tavrix {

class KernelCopy {
 public:
  // Ranges of more than kSpliceAbove bytes go through a pipe of kPipeSize bytes, kSplicePiece at
  // a time into it and kWritePiece at a time out of it: pieces that begin and end on the target's
  // page boundaries, which the kernel's own file-to-file copy does not keep to, in writes as
  // small as that copy's, which the target's page cache serves from memory in use (large writes
  // are slow on a virtual machine's untouched memory).
  static constexpr std::int64_t kSpliceAbove = 65536;
  static constexpr std::size_t kPipeSize = 1024 * 1024;
  static constexpr std::int64_t kSplicePiece = 512 * 1024;
  static constexpr std::size_t kWritePiece = 64 * 1024;

  // Copies up to count bytes of source, from offset on, to the end of target. Returns the number
  // of bytes that reached target: fewer than count when source ended, a write failed, `stop`
  // answered true (it is asked before each piece through the pipe), or the kernel offers no such
  // copy for these files, which later calls then do not try again.
  std::int64_t Copy(int source, std::int64_t offset, int target, std::int64_t count,
                    const std::function<bool()>& stop);

 private:
  // The pipe that Splice moves data through; false when there is none to be had.
  bool PipeReady();
  std::int64_t Splice(int source, std::int64_t offset, int target, std::int64_t count,
                      const std::function<bool()>& stop);
  std::int64_t CopyRange(int source, std::int64_t offset, int target, std::int64_t count);
  void DropPipe();

  bool copyRange_ = true;  // cleared when the kernel cannot copy between these files
  bool splice_ = true;     // cleared when no pipe is to be had or splicing is not offered
  UniqueFd pipeRead_, pipeWrite_;
};

}  // namespace tavrix
