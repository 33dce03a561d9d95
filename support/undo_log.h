// What a run has created, so that a failed run can remove exactly that: the directories it made
// and the files it wrote at names that were free. Nothing that existed before is recorded, nor a
// file that replaced an existing one.
#pragma once

#include <string>
#include <vector>

namespace tavrix {

class UndoLog {
 public:
  void CreatedDirectory(std::string path) { directories_.push_back(std::move(path)); }
  void CreatedFile(std::string path) { files_.push_back(std::move(path)); }
  bool Empty() const { return directories_.empty() && files_.empty(); }
  // Removes what was recorded, deepest first: the files, newest first, then the directories in
  // the reverse order of their making. A directory that holds anything else stays, with what is
  // in it; nothing is followed. The log is empty afterwards. False when it was empty already.
  bool Undo();

 private:
  std::vector<std::string> directories_;
  std::vector<std::string> files_;
};

}  // namespace tavrix
