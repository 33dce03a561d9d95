// Several files replaced as one: each new file is first staged complete under a hidden name
// beside its target (FileReplacement::Stage); only when all are staged, and all are on disk,
// does every one take its name, in one pass. Each old file is kept aside until every name holds
// its new file, and a failure on the way gives every name its old file back. Then the old files
// are removed and every directory is flushed.
//
// How an old file is kept aside depends on what the file system offers: it takes the hidden name
// its new file had (an exchange of the two names); where exchanges are refused, it gets a hidden
// hard link; where both are refused (FAT, exFAT and many FUSE file systems), it is renamed to a
// hidden name of its own before the new file is renamed to its name.
//
// A kill in the middle leaves each name with its old or its new file, complete, and hidden
// files beside them (the other of the two) that IsHiddenNameOf recognises. Only where the old
// file is renamed aside is there a moment between the two renames when the name is absent; a
// kill there leaves it absent, with both files hidden beside it, and running the same
// replacement again (after removing the hidden files) completes it.
#pragma once

#include <functional>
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
  // Waits until every staged file is on disk (their writeback started when each was staged),
  // then gives every staged file its name. Returns 0, or the errno value of the failure, when
  // every name holds what it held before and no staged file is left; FailedPath() then tells
  // where.
  int Commit();
  // Removes every staged file; the names keep what they hold.
  void Abandon();

  std::size_t size() const { return files_.size(); }
  const std::string& FailedPath() const { return failedPath_; }

  // For tests: behave as on a file system that refuses to exchange two names, or hard links.
  void RefuseExchangesForTest() { exchange_ = false; }
  void RefuseLinksForTest() { link_ = false; }
  // For tests: called with the name between renaming an old file aside and the new file in.
  void BetweenRenamesForTest(std::function<void(const std::string&)> hook) {
    betweenRenames_ = std::move(hook);
  }

 private:
  enum class Old {
    kNone,        // the name was free
    kExchanged,   // the old file stands under the staged file's hidden name
    kHardLinked,  // the old file has a hidden hard link, `Aside`
    kMovedAside,  // the old file was renamed to `Aside`
  };
  struct Entry {
    StagedFile File;
    Old OldFile = Old::kNone;
    std::string Aside;  // kHardLinked, kMovedAside: the old file's hidden name
    bool Committed = false;
  };

  // Waits for each staged file's writeback and closes it; false, with failedPath_ set, when one
  // fails.
  bool FlushStagedFiles();
  // Gives one staged file its name, keeping the old file aside. Sets errno on failure.
  bool TakeName(Entry& entry);
  // TakeName where neither exchanges nor hard links are offered.
  bool MoveAsideAndTakeName(Entry& entry);
  // Puts the old file of a committed entry back under its name and removes the new one.
  void GiveBack(Entry& entry);
  // Flushes each directory of the set; false, with failedPath_ set, when one fails.
  bool FlushDirectories();

  std::vector<Entry> files_;
  bool exchange_ = true;
  bool link_ = true;
  std::function<void(const std::string&)> betweenRenames_;
  std::string failedPath_;
};

}  // namespace tavrix
