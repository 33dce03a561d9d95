#include "support/directory_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tavrix {

int DirectoryLock::Take(const std::string& directory) {
  // Read access is enough for flock; O_PATH descriptors cannot hold one.
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  if (RetryAfterSignal([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) return errno;
  fd_ = std::move(fd);
  return 0;
}

bool ProcessRuns(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace tavrix
