#include "support/undo_log.h"

#include <unistd.h>

namespace tavrix {

bool UndoLog::Undo() {
  if (Empty()) return false;
  // unlink removes a link itself, never what it points to, and refuses a directory.
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) ::unlink(file->c_str());
  // rmdir refuses a directory that is not empty: what someone else put there stays.
  for (auto dir = directories_.rbegin(); dir != directories_.rend(); ++dir) ::rmdir(dir->c_str());
  files_.clear();
  directories_.clear();
  return true;
}

}  // namespace tavrix
