#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "support/fd.h"
#include "support/replace_file.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::size_t kCopyBufferSize = 32768;

// The errno of a call that failed, never 0: a write that took no bytes leaves errno alone.
int FailureCode() {
  return errno != 0 ? errno : EIO;
}

// A path with a zero byte would reach the system cut short and name another file.
bool Passable(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

// Moves every byte of source to destination; 0 or the code of the failed step.
int Transfer(int source, int destination) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
  while (true) {
    ssize_t got = ReadRetrying(source, buffer.get(), kCopyBufferSize);
    if (got < 0) return FailureCode();
    if (got == 0) return 0;
    errno = 0;
    if (!WriteAll(destination, buffer.get(), static_cast<std::size_t>(got))) return FailureCode();
  }
}

}  // namespace

CopyResult CopyFile(const std::string& source, const std::string& destination,
                    CopyOptions options) {
  if (!Passable(source) || !Passable(destination)) return {.Error = ENOENT};
  // Read-only: a file the process may read but not write is still copied.
  UniqueFd in(OpenRetrying(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat from;
  if (!in.valid() || ::fstat(in.get(), &from) != 0) return {.Error = FailureCode()};
  // A directory would open but give no bytes; refuse it before a destination is made.
  if (S_ISDIR(from.st_mode)) return {.Error = EISDIR};

  FileReplacement out;
  if (const int error = out.Begin(destination, {})) return {.Error = error};
  // The source itself at the destination's name (the same path, another path to it, a hard
  // link): a copy onto itself is refused, and the file stays as it is.
  if (const struct stat* there = out.Previous();
      there && there->st_dev == from.st_dev && there->st_ino == from.st_ino) {
    return {.Error = EINVAL};
  }

  int result = Transfer(in.get(), out.Descriptor());
  // Set after the last write, which would otherwise move the time again.
  if (result == 0 && options.KeepTime) {
    const timespec times[2] = {{0, UTIME_NOW}, from.st_mtim};
    ::futimens(out.Descriptor(), times);
  }
  // A failed copy is abandoned: the destination keeps what it held.
  if (result == 0) result = out.Commit();
  if (result != 0) return {.Error = result};
  return {.TookFreeName = out.TookFreeName()};
}

int MoveFile(const std::string& source, const std::string& destination) {
  if (RenameFile(source, destination) == 0) return 0;
  const int error = CopyFile(source, destination, {.KeepTime = true}).Error;
  // The file stands at destination whether or not the source can go.
  if (error == 0) EraseFile(source);
  return error;
}

int RenameFile(const std::string& source, const std::string& destination) {
  if (!Passable(source) || !Passable(destination)) return ENOENT;
  return ::rename(source.c_str(), destination.c_str()) == 0 ? 0 : FailureCode();
}

int EraseFile(const std::string& path) {
  if (!Passable(path)) return ENOENT;
  return ::unlink(path.c_str()) == 0 ? 0 : FailureCode();
}

bool DirectoryExists(std::string_view path) {
  if (path.empty() || !Passable(path)) return false;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // "/." after the name makes the system follow a final symbolic link and refuse a plain
  // file, and turns the root, left empty above, into "/.".
  std::string probe(path);
  probe += "/.";
  struct stat st;
  return ::stat(probe.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryTree(std::string_view path, std::vector<std::string>* made) {
  const std::string full = AddSlash(path);
  if (DirectoryExists(full)) return true;
  if (!Passable(full)) return false;
  // Every "/"-ended prefix is one level; a path that ends in "\" has its last level after
  // the last "/", where the walk has to end too.
  std::size_t end = 0;
  while (end < full.size()) {
    std::size_t slash = full.find('/', end);
    end = slash == std::string::npos ? full.size() : slash + 1;
    const std::string prefix = full.substr(0, end);
    if (DirectoryExists(prefix)) continue;
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      if (made != nullptr) made->push_back(prefix);
    } else if (!(errno == EEXIST && DirectoryExists(prefix))) {
      return false;
    }
  }
  return true;
}

std::string AddSlash(std::string_view path) {
  std::string result(path);
  if (result.empty() || (result.back() != '/' && result.back() != '\\')) result += '/';
  return result;
}

// An empty path becomes "/", as AddSlash makes it.
std::string NormalizeDirectory(std::string_view path) {
  return ReplaceAll(AddSlash(path), "\\", "/");
}

}  // namespace tavrix
