// Several files replaced as one: each new file is first staged complete under a hidden name
// beside its target (FileReplacement::Stage); only when all are staged does every one take its
// name, in one pass. Each old file is kept aside, under the hidden name its new file had (an
// exchange of the two names) or, where the file system refuses exchanges, under a hidden hard
// link, until every name holds its new file; a failure on the way gives every name its old file
// back. Then the old files are removed and every directory is flushed.
//
// A kill in the middle leaves each name with its old or its new file, complete, and hidden
// files beside them (the other of the two) that IsHiddenNameOf recognises.
#pragma once

#include <string>
#include <vector>

#include "support/replace_file.h"

namespace tavrix {

class ReplacementSet {
 public:
  ReplacementSet() = default;
  // Staged files that never took their names are removed.
  ~ReplacementSet() { Abandon(); }
  ReplacementSet(const ReplacementSet&) = delete;
  ReplacementSet& operator=(const ReplacementSet&) = delete;

  // Takes a staged file into the set. A file staged earlier for the same name is removed: the
  // later one is what the name gets.
  void Add(StagedFile staged);
  // Gives every staged file its name. False after a failure, when every name holds what it held
  // before and no staged file is left; FailedPath() and Error() then tell where and why.
  bool Commit();
  // Removes every staged file; the names keep what they hold.
  void Abandon();

  std::size_t size() const { return files_.size(); }
  const std::string& FailedPath() const { return failedPath_; }
  int Error() const { return error_; }

  // For tests: behave as on a file system that refuses to exchange two names.
  void RefuseExchangesForTest() { exchange_ = false; }

 private:
  enum class Old {
    kNone,        // the name was free
    kExchanged,   // the old file stands under the staged file's hidden name
    kHardLinked,  // the old file has a hidden hard link, `aside`
  };
  struct Entry {
    StagedFile file;
    Old old = Old::kNone;
    std::string aside;  // kHardLinked: the old file's hidden link
    bool committed = false;
  };

  // Gives one staged file its name, keeping the old file aside. Sets errno on failure.
  bool TakeName(Entry& entry);
  // Puts the old file of a committed entry back under its name and removes the new one.
  void GiveBack(Entry& entry);
  // Flushes each directory of the set; false, with failedPath_ set, when one fails.
  bool FlushDirectories();

  std::vector<Entry> files_;
  bool exchange_ = true;
  std::string failedPath_;
  int error_ = 0;
};

}  // namespace tavrix
