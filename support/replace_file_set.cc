#include "support/replace_file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavrix {

namespace {

// Tried only when a hidden name is taken: left by an earlier process of the same id, killed.
constexpr int kNameAttempts = 100;

bool IsDirectoryAt(int dir, const std::string& name) {
  struct stat st;
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void ReplacementSet::Add(StagedFile staged) {
  for (Entry& entry : files_) {
    if (entry.File.DirectoryPath == staged.DirectoryPath && entry.File.Name == staged.Name) {
      ::unlinkat(entry.File.Directory.get(), entry.File.Hidden.c_str(), 0);
      entry.File = std::move(staged);
      return;
    }
  }
  Entry entry;
  entry.File = std::move(staged);
  files_.push_back(std::move(entry));
}

bool ReplacementSet::TakeName(Entry& entry) {
  const int dir = entry.File.Directory.get();
  const std::string& hidden = entry.File.Hidden;
  const std::string& name = entry.File.Name;
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return false;
    if (::renameat2(dir, hidden.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
      entry.OldFile = Old::kNone;
      entry.Committed = true;
      return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // No such rename here: the look-up just made has to do.
      if (::renameat(dir, hidden.c_str(), dir, name.c_str()) != 0) return false;
      entry.OldFile = Old::kNone;
      entry.Committed = true;
      return true;
    }
    // Something took the name since it was looked at: it is kept aside like any old file.
    if (errno != EEXIST || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
  }
  // A directory at a program's name is not the installation's to move.
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exchange_) {
    if (::renameat2(dir, hidden.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
      entry.OldFile = Old::kExchanged;
      entry.Committed = true;
      // What left the name must be what was looked at: a directory put there meanwhile goes back.
      if (IsDirectoryAt(dir, hidden)) {
        GiveBack(entry);
        errno = EISDIR;
        return false;
      }
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  }
  if (!link_) return MoveAsideAndTakeName(entry);
  // The old file stays reachable under a hidden hard link (a directory cannot have one) while
  // the new file takes the name.
  for (int attempt = 0;; ++attempt) {
    std::string aside = HiddenName(name);
    if (::linkat(dir, name.c_str(), dir, aside.c_str(), 0) == 0) {
      entry.Aside = std::move(aside);
      break;
    }
    // No hard links here (FAT, exFAT, many FUSE file systems), or none for this file (one of
    // another owner where the system protects those).
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
      return MoveAsideAndTakeName(entry);
    }
    if (errno != EEXIST || attempt + 1 == kNameAttempts) return false;
  }
  if (::renameat(dir, hidden.c_str(), dir, name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(dir, entry.Aside.c_str(), 0);
    errno = error;
    return false;
  }
  entry.OldFile = Old::kHardLinked;
  entry.Committed = true;
  return true;
}

bool ReplacementSet::MoveAsideAndTakeName(Entry& entry) {
  const int dir = entry.File.Directory.get();
  const std::string& name = entry.File.Name;
  // A plain rename replaces what it meets, so the hidden name must be free.
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    aside = HiddenName(name);
    struct stat st;
    if (::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) break;
    if (attempt + 1 == kNameAttempts) {
      errno = EEXIST;
      return false;
    }
  }
  if (::renameat(dir, name.c_str(), dir, aside.c_str()) != 0) return false;
  entry.Aside = std::move(aside);
  entry.OldFile = Old::kMovedAside;
  entry.Committed = true;
  // What left the name must be what was looked at: a directory put there meanwhile goes back.
  if (IsDirectoryAt(dir, entry.Aside)) {
    ::renameat(dir, entry.Aside.c_str(), dir, name.c_str());
    entry.Committed = false;
    errno = EISDIR;
    return false;
  }
  if (betweenRenames_) betweenRenames_(name);
  // Until this rename the name is absent: a kill here leaves both files hidden beside it.
  if (::renameat(dir, entry.File.Hidden.c_str(), dir, name.c_str()) != 0) {
    const int error = errno;
    ::renameat(dir, entry.Aside.c_str(), dir, name.c_str());
    entry.Committed = false;
    errno = error;
    return false;
  }
  return true;
}

void ReplacementSet::GiveBack(Entry& entry) {
  const int dir = entry.File.Directory.get();
  const char* name = entry.File.Name.c_str();
  switch (entry.OldFile) {
    case Old::kNone:
      ::unlinkat(dir, name, 0);
      break;
    case Old::kExchanged:
      if (::renameat2(dir, entry.File.Hidden.c_str(), dir, name, RENAME_EXCHANGE) == 0) {
        ::unlinkat(dir, entry.File.Hidden.c_str(), 0);
      }
      break;
    case Old::kHardLinked:
    case Old::kMovedAside:
      ::renameat(dir, entry.Aside.c_str(), dir, name);
      break;
  }
  entry.Committed = false;
}

bool ReplacementSet::FlushDirectories() {
  std::vector<std::string> done;
  for (const Entry& entry : files_) {
    if (std::find(done.begin(), done.end(), entry.File.DirectoryPath) != done.end()) continue;
    done.push_back(entry.File.DirectoryPath);
    UniqueFd directory(
        ::openat(entry.File.Directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid() || ::fsync(directory.get()) != 0) {
      failedPath_ = entry.File.DirectoryPath;
      return false;
    }
  }
  return true;
}

bool ReplacementSet::FlushStagedFiles() {
  for (Entry& entry : files_) {
    if (!entry.File.File.valid()) continue;
    errno = 0;
    // A write error can first show up at close.
    if (::fsync(entry.File.File.get()) != 0 || !entry.File.File.reset()) {
      failedPath_ = entry.File.DirectoryPath + entry.File.Name;
      return false;
    }
  }
  return true;
}

int ReplacementSet::Commit() {
  failedPath_.clear();
  int error = 0;
  // Every staged file complete on disk before any name changes.
  if (!FlushStagedFiles()) {
    error = errno != 0 ? errno : EIO;
    Abandon();
    return error;
  }
  bool ok = true;
  for (Entry& entry : files_) {
    if (!TakeName(entry)) {
      error = errno != 0 ? errno : EIO;
      failedPath_ = entry.File.DirectoryPath + entry.File.Name;
      ok = false;
      break;
    }
  }
  // The new names must be on disk before the old files go.
  if (ok && !FlushDirectories()) {
    error = errno != 0 ? errno : EIO;
    ok = false;
  }
  if (!ok) {
    for (auto entry = files_.rbegin(); entry != files_.rend(); ++entry) {
      if (entry->Committed) GiveBack(*entry);
    }
    Abandon();
    return error;
  }
  for (Entry& entry : files_) {
    const int dir = entry.File.Directory.get();
    if (entry.OldFile == Old::kExchanged) ::unlinkat(dir, entry.File.Hidden.c_str(), 0);
    if (entry.OldFile == Old::kHardLinked || entry.OldFile == Old::kMovedAside) {
      ::unlinkat(dir, entry.Aside.c_str(), 0);
    }
  }
  // The old files' removal need not reach the disk: a later run removes what is left.
  (void)FlushDirectories();
  files_.clear();
  return 0;
}

void ReplacementSet::Abandon() {
  for (Entry& entry : files_) {
    if (!entry.Committed) ::unlinkat(entry.File.Directory.get(), entry.File.Hidden.c_str(), 0);
  }
  files_.clear();
}

}  // namespace tavrix
