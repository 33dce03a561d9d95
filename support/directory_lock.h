// One writer per installation: every mode that writes into an installation (or, for extract,
// into its destination) holds an exclusive lock on that directory until it ends. The lock is
// an flock on the directory itself, so it needs no file of its own, works through any path to
// the directory, and goes with the process however that ends (a kill included).
#pragma once

#include <sys/types.h>

#include <string>

#include "support/fd.h"

namespace tavrix {

class DirectoryLock {
 public:
  // Takes the lock on `directory` without waiting. 0 on success; otherwise the errno value:
  // EWOULDBLOCK while another process holds it, or why the directory could not be opened.
  int Take(const std::string& directory);
  bool Held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

// Whether the process `pid` still runs (as far as this process can tell: one of another user
// counts as running). Never true of this process itself, which asks about others.
bool ProcessRuns(pid_t pid);

}  // namespace tavrix
