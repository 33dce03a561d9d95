/*
 * Provides scoped places for tests to write in: a temporary directory, a size-limited tmpfs, and a
 * FAT image mounted through fusefat. Each destructor undoes what its constructor did.
 */
#include "testkit/temp_dir.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "testkit/process.h"

namespace tavrix::testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrix-test-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
  // Permission tests run the program as an unprivileged user inside this directory.
  ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave directories without write or search permission behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

SmallDisk::SmallDisk(std::string path, int blocks) : path_(std::move(path)) {
  ::mkdir(path_.c_str(), 0755);
  // For example, 10 blocks gives "size=40960".
  const std::string options = "size=" + std::to_string(blocks * kBlock);
  // Failure, for instance when not running as root, leaves mounted_ false rather than throwing.
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

FatDisk::FatDisk(std::string path) : path_(std::move(path)), image_(path_ + ".img") {
  ::mkdir(path_.c_str(), 0755);
  const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // 32 << 20 is 33554432 bytes (32 MiB), sized by ftruncate without writing any data.
  if (fd < 0 || ::ftruncate(fd, 32 << 20) != 0) {
    why_ = "cannot make the image " + image_;
    if (fd >= 0) ::close(fd);
    return;
  }
  ::close(fd);
  const std::vector<std::vector<std::string>> steps = {{"mkfs.vfat", image_},
                                                       {"fusefat", "-o", "rw+", image_, path_}};
  for (const auto& step : steps) {
    // fusefat stays on as the file system's server: it must not keep the output pipes open.
    RunOptions options;
    // The words after "sh" become $1 and on, and "$@" runs them with all three standard streams
    // detached.
    options.argv = {"/bin/sh", "-c",
                    "PATH=$PATH:/usr/sbin:/sbin; \"$@\" </dev/null >/dev/null 2>&1", "sh"};
    options.argv.insert(options.argv.end(), step.begin(), step.end());
    const RunResult run = Run(options);
    if (run.exitCode != 0) {
      why_ = step[0] + " failed (exit " + std::to_string(run.exitCode) + ")";
      return;
    }
  }
  // fusefat returns once the mount is there; its file system then answers for the directory.
  struct stat inside {
  }, outside{};
  // The mount is taken to be up only when the directory lies on a different device from its
  // parent.
  mounted_ = ::stat(path_.c_str(), &inside) == 0 &&
             ::stat((path_ + "/..").c_str(), &outside) == 0 && inside.st_dev != outside.st_dev;
  if (!mounted_) why_ = "fusefat did not mount " + path_;
}

FatDisk::~FatDisk() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  ::unlink(image_.c_str());
}

}  // namespace tavrix::testkit
