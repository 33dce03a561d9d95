#include "support/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavrix {

namespace {

// The name of the hidden file being written, for a signal handler. `armed` is set only while the
// other fields describe a file that may exist; the fences keep the compiler from moving the
// writes of the fields past it.
struct PendingTemporary {
  volatile sig_atomic_t armed = 0;
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
PendingTemporary gPending;

void Arm(int directory, const std::string& name) {
  gPending.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPending.directory = directory;
  std::memcpy(gPending.name, name.c_str(), name.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPending.armed = 1;
}

void Disarm() {
  gPending.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Tried only when a name is taken: left by an earlier process of the same id, killed.
constexpr int kNameAttempts = 100;

unsigned long gNameCount = 0;

// "." + name + "." + process id + "-" + count + ".tmp", within the file system's name limit.
std::string TemporaryName(std::string_view name) {
  // Looked up once: a forked child that shares the id still gets a free name, since names are
  // taken exclusively.
  static const pid_t pid = ::getpid();
  std::string suffix = ".";
  suffix += std::to_string(pid);
  suffix += '-';
  suffix += std::to_string(++gNameCount);
  suffix += ".tmp";
  std::string temporary = ".";
  temporary += name.substr(0, NAME_MAX - 1 - suffix.size());
  temporary += suffix;
  return temporary;
}

// Whether new files may start unnamed: they need a file system that offers them, and a way to
// name them afterwards, either the right to link a descriptor (which root has) or /proc.
bool UnnamedFilesWanted() {
  static const bool wanted = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
  return wanted;
}
bool gNoUnnamedFiles = false;  // set once they proved unusable here

}  // namespace

bool FileReplacement::Fail(int error) {
  error_ = error != 0 ? error : EIO;
  Abandon();
  return false;
}

// Whether the directory open for reading at fd holds nothing but "." and "..".
bool IsEmptyDirectory(int fd) {
  alignas(8) char buffer[1024];
  const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  for (long offset = 0; offset < got;) {
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return false;
    offset += entry->d_reclen;
  }
  // A directory with more entries than one read shows is not empty anyway.
  return true;
}

bool FileReplacement::OpenDirectory(const std::string& directory) {
  if (directory_.valid() && directory == directoryPath_) return true;
  directoryPath_.clear();
  fresh_ = false;
  // Read once, to learn whether it is empty; without the right to read it, a descriptor that
  // only names the directory serves every call on it.
  directory_.reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory_.valid()) {
    fresh_ = IsEmptyDirectory(directory_.get());
  } else {
    directory_.reset(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!directory_.valid()) return false;
  directoryPath_ = directory;
  return true;
}

bool FileReplacement::LookUp() {
  hadPrevious_ = false;
  if (::fstatat(directory_.get(), name_.c_str(), &previous_, AT_SYMLINK_NOFOLLOW) == 0) {
    hadPrevious_ = true;
  } else if (errno != ENOENT) {
    return false;
  }
  lookedUp_ = true;
  return true;
}

bool FileReplacement::Start(std::string_view path, Options options) {
  Abandon();
  options_ = options;
  error_ = 0;
  hadPrevious_ = false;
  lookedUp_ = false;
  tookFreeName_ = false;
  // A path with a zero byte would reach the system cut short and name another file.
  if (path.find('\0') != std::string_view::npos) return Fail(ENOENT);
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash + 1));
  name_ = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (name_.empty()) return Fail(EISDIR);

  if (!OpenDirectory(directory)) return Fail(errno);
  // "." and ".." are never free, so a fresh directory does not make them so.
  const bool unnamedPossible = !options_.Hidden && !gNoUnnamedFiles && UnnamedFilesWanted();
  const bool skipLookUp = fresh_ && unnamedPossible && name_ != "." && name_ != "..";
  if (!skipLookUp) {
    if (!LookUp()) return Fail(errno);
    if (hadPrevious_ && S_ISDIR(previous_.st_mode)) return Fail(EISDIR);
  }

  // While it is written the file is its owner's alone, unless it gets the mode of a new name,
  // which the system gives it at once (0666 less the umask).
  const bool keepsOld = hadPrevious_ && S_ISREG(previous_.st_mode);
  const mode_t mode = options_.Executable || keepsOld ? 0600 : 0666;
  if (!hadPrevious_ && unnamedPossible) {
    const int fd = ::openat(directory_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      file_.reset(fd);
      unnamed_ = true;
      return true;
    }
    if (errno == EOPNOTSUPP || errno == EISDIR) gNoUnnamedFiles = true;
    // Any other failure is told by the hidden file's creation, which meets it too.
  }
  return TakeHiddenName([&](const std::string& temporary) {
    const int fd = ::openat(directory_.get(), temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    file_.reset(fd);
    return true;
  });
}

template <typename Make>
bool FileReplacement::TakeHiddenName(Make make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = TemporaryName(name_);
    // Recorded before it exists: a signal between the creation and the record would otherwise
    // leave it behind. Removing a name that is not there yet does no harm, nor does removing
    // one of this form that a killed earlier process of the same id left.
    Arm(directory_.get(), temporary);
    if (make(temporary)) {
      temporary_ = std::move(temporary);
      return true;
    }
    const int error = errno;
    Disarm();
    if (error != EEXIST && error != EINTR) return Fail(error);
  }
  return Fail(EEXIST);
}

bool FileReplacement::LinkUnnamed(const std::string& name) {
  if (::linkat(file_.get(), "", directory_.get(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Without the right to link a descriptor the answer is ENOENT; /proc offers the same link.
  if (errno != ENOENT) return false;
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_.get());
  return ::linkat(AT_FDCWD, self, directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool FileReplacement::Finish(bool flush) {
  const int fd = file_.get();
  if (hadPrevious_ && S_ISREG(previous_.st_mode)) {
    // Where the owner cannot be given (an unprivileged process), the group may still be.
    if (::fchown(fd, previous_.st_uid, previous_.st_gid) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1), previous_.st_gid);
    }
    // After the owner: a change of owner clears the set-id bits. A file system without modes
    // does not make the write fail.
    if (!options_.Executable) (void)::fchmod(fd, previous_.st_mode & 07777);
  }
  // Programs must be runnable by whoever runs the board, but writable by no one the umask
  // keeps out.
  if (options_.Executable) (void)::fchmod(fd, ProgramMode());
  if (flush && options_.Flush && ::fsync(fd) != 0) return Fail(errno);
  return true;
}

bool FileReplacement::Name() {
  if (!file_.valid() || options_.Hidden) return Fail(EBADF);
  if (!Finish()) return false;

  if (unnamed_) {
    if (LinkUnnamed(name_)) {
      unnamed_ = false;
      tookFreeName_ = true;
      errno = 0;
      // A write error that first shows up at close: the name goes again, as it came.
      if (!file_.reset()) {
        const int error = errno;
        ::unlinkat(directory_.get(), name_.c_str(), 0);
        return Fail(error);
      }
    } else {
      if (errno != EEXIST) {
        // No way to name such a file here (no right to link a descriptor and no /proc): this
        // one is lost, and the files after it start with hidden names.
        if (errno == ENOENT || errno == EPERM || errno == EACCES) gNoUnnamedFiles = true;
        return Fail(errno);
      }
      // The name is taken: it was not looked at (a fresh directory), or something took it since
      // Begin looked. What stands there now decides, as in Begin; the file then gets a hidden
      // name and replaces it like any taken name.
      if (!LookUp()) return Fail(errno);
      if (hadPrevious_ && S_ISDIR(previous_.st_mode)) return Fail(EISDIR);
      if (!Finish()) return false;
      if (!TakeHiddenName([&](const std::string& temporary) { return LinkUnnamed(temporary); })) {
        return false;
      }
      unnamed_ = false;
    }
  }

  if (!temporary_.empty()) {
    errno = 0;
    // A write error can first show up at close.
    if (!file_.reset()) return Fail(errno);
    const int dir = directory_.get();
    bool renamed = false;
    if (!hadPrevious_) {
      // A free name must still be free: what took it meanwhile is looked at first.
      if (::renameat2(dir, temporary_.c_str(), dir, name_.c_str(), RENAME_NOREPLACE) == 0) {
        renamed = tookFreeName_ = true;
      } else if (errno == EEXIST) {
        if (!LookUp()) return Fail(errno);
        if (hadPrevious_ && S_ISDIR(previous_.st_mode)) return Fail(EISDIR);
      } else if (errno != EINVAL && errno != ENOSYS) {
        return Fail(errno);
      } else {
        tookFreeName_ = true;  // not offered here: the look-up in Begin has to do
      }
    }
    if (!renamed && ::renameat(dir, temporary_.c_str(), dir, name_.c_str()) != 0) {
      tookFreeName_ = false;
      return Fail(errno);
    }
    Disarm();
    temporary_.clear();
  }
  if (options_.Flush) {
    UniqueFd directory(::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid() || ::fsync(directory.get()) != 0) return Fail(errno);
  }
  return true;
}

bool FileReplacement::HandOver(StagedFile& staged) {
  if (!file_.valid() || !options_.Hidden || temporary_.empty()) return Fail(EBADF);
  if (!Finish(false)) return false;
  if (options_.Flush) {
    // Only started: the disk works on this file while the next ones are written. Where the
    // file system cannot start it alone, the wait does it all.
    (void)::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  } else {
    errno = 0;
    // A write error can first show up at close.
    if (!file_.reset()) return Fail(errno);
  }
  const int copy = ::fcntl(directory_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Fail(errno);
  staged.Directory.reset(copy);
  staged.File = std::move(file_);
  staged.DirectoryPath = directoryPath_ == "." ? std::string() : directoryPath_;
  staged.Name = name_;
  staged.Hidden = std::move(temporary_);
  temporary_.clear();
  Disarm();
  return true;
}

void FileReplacement::Abandon() {
  // An unnamed file vanishes with its descriptor.
  file_.reset();
  unnamed_ = false;
  if (!temporary_.empty()) {
    ::unlinkat(directory_.get(), temporary_.c_str(), 0);
    Disarm();
    temporary_.clear();
  }
}

int ReplaceFileContents(std::string_view path, std::string_view bytes,
                        FileReplacement::Options options) {
  FileReplacement out;
  if (const int error = out.Begin(path, options)) return error;
  errno = 0;
  if (!WriteAll(out.Descriptor(), bytes.data(), bytes.size())) {
    const int error = errno != 0 ? errno : EIO;
    out.Abandon();
    return error;
  }
  return out.Commit();
}

std::string HiddenName(std::string_view name) {
  return TemporaryName(name);
}

bool IsHiddenNameOf(std::string_view entry, std::string_view name) {
  // "." + name (cut to fit) + "." + digits + "-" + digits + ".tmp"
  auto digitsBack = [&entry] {
    std::size_t count = 0;
    while (count < entry.size() && entry[entry.size() - 1 - count] >= '0' &&
           entry[entry.size() - 1 - count] <= '9') {
      ++count;
    }
    entry.remove_suffix(count);
    return count > 0;
  };
  const std::size_t whole = entry.size();
  if (!entry.starts_with('.') || !entry.ends_with(".tmp")) return false;
  entry.remove_suffix(4);
  if (!digitsBack() || !entry.ends_with('-')) return false;
  entry.remove_suffix(1);
  if (!digitsBack() || !entry.ends_with('.')) return false;
  entry.remove_suffix(1);
  entry.remove_prefix(1);
  if (entry == name) return true;
  // Cut short only where the whole would pass the name limit.
  return whole == NAME_MAX && !entry.empty() && name.starts_with(entry);
}

pid_t HiddenNameProcess(std::string_view entry) {
  // Read from the end: the target's name may hold dots and digits of its own.
  if (!entry.starts_with('.') || !entry.ends_with(".tmp")) return 0;
  entry.remove_suffix(4);
  const std::size_t dash = entry.rfind('-');
  if (dash == std::string_view::npos) return 0;
  const std::size_t dot = entry.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0) return 0;
  const std::string_view digits = entry.substr(dot + 1, dash - dot - 1);
  const std::string_view count = entry.substr(dash + 1);
  const auto allDigits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!allDigits(digits) || !allDigits(count) || digits.size() > 9) return 0;
  pid_t pid = 0;
  for (char c : digits) pid = pid * 10 + (c - '0');
  return pid;
}

mode_t ProgramMode() {
  // The umask can only be read by setting it; the program has one thread.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0777 & ~mask;
}

void RemovePendingTemporary() {
  if (!gPending.armed) return;
  gPending.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int savedErrno = errno;
  ::unlinkat(gPending.directory, gPending.name, 0);
  errno = savedErrno;
}

}  // namespace tavrix
