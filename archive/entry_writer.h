// Writing the current entry of an archive walk (ArchiveReader) to a file: the target is created
// and replaced as one (FileReplacement), the space for large data set aside, and the data moved
// by the kernel where it can (KernelCopy), through the walk's buffer where it cannot.
#pragma once

#include <optional>
#include <string_view>

#include "archive/reader.h"
#include "support/kernel_copy.h"
#include "support/replace_file.h"

namespace tavrix {

enum class EntryOutcome {
  kDone,
  kDamaged,      // the archive ends inside the entry's data (or the walk was damaged already)
  kWriteFailed,  // the target could not be created or written, or its name is unsafe
  kStopped,      // a stop signal arrived (StopSignal)
};

struct EntryResult {
  EntryOutcome Outcome = EntryOutcome::kDone;
  // With kWriteFailed: the errno value of the step that failed; 0 for a name that could leave
  // the directory or a walk that is not open.
  int Error = 0;
  // With kDone from Extract: the name was free, so the file is new.
  bool TookFreeName = false;
};

class EntryWriter {
 public:
  // With flush on, each file is on disk before it takes its name, and its directory after: for
  // changes to a live installation. Off at construction.
  void SetFlush(bool flush) { flush_ = flush; }

  // Writes the rest of the walk's current entry to directory + FileName, as a new file that
  // takes the name only once it is complete: after a failure the name holds what it held
  // before. The directory is used as given (it must end in "/" or be empty). Fails without
  // reading for a name that could leave the directory ("", ".", "..", or one holding "/" or a
  // zero byte) and for a target that cannot be created (a directory at the name among them).
  // A failure leaves the walk where it stopped reading: a write that failed, after the block
  // it was writing.
  EntryResult Extract(ArchiveReader& reader, std::string_view directory);
  // As Extract, but the new file does not take the name: it is staged under a hidden name
  // beside it (FileReplacement::Stage), for a ReplacementSet.
  EntryResult Stage(ArchiveReader& reader, std::string_view directory, StagedFile& staged);

 private:
  EntryResult Write(ArchiveReader& reader, std::string_view directory, StagedFile* staged);
  // The rest of the entry's data into target: in one read and one write for data of a block or
  // less, else by the kernel as far as it goes and the rest block by block.
  EntryResult WriteSmallData(ArchiveReader& reader, int target);
  EntryResult WriteData(ArchiveReader& reader, int target);
  // Whether a stop signal has arrived; the data's pieces look between them.
  bool StopNow();

  bool flush_ = false;
  KernelCopy copy_;
  // Made at the first entry, so that the entries of one directory share its descriptor.
  std::optional<FileReplacement> output_;
};

}  // namespace tavrix
