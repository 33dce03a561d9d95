/*
 * Whole-file reads and writes for tests, lookups of existence, inode and mode by name, and a
 * sorted listing of the regular files under a directory.
 */
#include "testkit/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "support/fd.h"

namespace tavrix::testkit {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  // The mode given to open applies only when the file is created, and the umask cuts it, so the
  // fchmod after the write sets it exactly, even for a file that already existed.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    ::close(fd);
    throw std::runtime_error("short write to " + path);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t FileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Keeps the permission bits along with the setuid, setgid and sticky bits; unlike Exists and
  // Inode, this follows symbolic links.
  return st.st_mode & 07777;
}

std::vector<std::string> ListFiles(const std::string& root) {
  std::vector<std::string> files;
  std::error_code ec;
  // Errors end the walk without throwing, so a missing root gives an empty list; sorting fixes the
  // order for comparisons.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tavrix::testkit
