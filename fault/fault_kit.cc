/*
 * Helpers that the fault tests share, to build packages and to see what the installer did.
 * OpenFileSize watches a run from outside through /proc, finding the file being written by an open
 * descriptor rather than by its name. WriteSparsePackage joins the bytes of two archive builders
 * so that a large entry costs no disk. MakeInstallation and InstallDirectories describe the
 * installation that replace and auto modes work on.
 */
#include "fault/fault_kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "archive/format.h"
#include "support/fd.h"
#include "support/strings.h"
#include "testkit/archive_builder.h"
#include "testkit/test_package.h"

namespace tavrix::fault {

namespace fs = std::filesystem;

std::string FileLine(std::string_view label, const std::string& path, std::string_view result) {
  // Only the path is fitted; the label and the result are joined as given.
  return std::string(label) + ShortenPath(path, 62, ' ') + std::string(result) + "\n";
}

off_t OpenFileSize(const std::string& dir, pid_t pid) {
  std::vector<std::string> processes;
  if (pid != 0) {
    processes.push_back("/proc/" + std::to_string(pid));
  } else {
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      const std::string name = it->path().filename();
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        processes.push_back(it->path());
      }
    }
  }
  off_t largest = -1;
  for (const std::string& process : processes) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(process + "/fd", ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      // "dir/name", or "dir/#inode (deleted)" for a file without a name.
      const std::string target = fs::read_symlink(it->path(), ec);
      // Accepts only names directly in dir: a target in a subdirectory has another '/' after the
      // prefix.
      if (ec || !target.starts_with(dir + "/") ||
          target.find('/', dir.size() + 1) != std::string::npos) {
        // The loop condition tests ec, so a failed read_symlink left uncleared would end the walk
        // over this process's descriptors.
        ec.clear();
        continue;
      }
      struct stat st;
      // stat on the /proc link follows it to the open file itself, so a file already unlinked is
      // still measured.
      if (::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        largest = std::max<off_t>(largest, st.st_size);
      }
    }
  }
  return largest;
}

const std::vector<std::string>& InstallDirectories() {
  // Every parent is listed before its children, so making them in this order creates each parent
  // first.
  static const std::vector<std::string> directories{"data",
                                                    "logs",
                                                    "msgs",
                                                    "semaphore",
                                                    "themes",
                                                    "themes/default",
                                                    "themes/default/scripts",
                                                    "themes/default/text",
                                                    "themes/default/menus",
                                                    "localqwk",
                                                    "docs",
                                                    "files",
                                                    "files/uploads",
                                                    "echomail",
                                                    "echomail/in",
                                                    "echomail/in/unsecure",
                                                    "echomail/out",
                                                    "echomail/out/primary"};
  return directories;
}

void WriteSparsePackage(const std::string& dir) {
  testkit::ArchiveBuilder head;
  head.Add("txd", "ROOT", kSparseTxd, true);
  testkit::ArchiveBuilder::Entry big;
  big.name = "tavrix";
  big.group = "ROOT";
  big.executable = true;
  big.sizeOverride = kBigSize;
  head.Add(big);
  testkit::ArchiveBuilder tail;
  tail.Add("tvedit", "ROOT", "#!/bin/sh\necho tvedit\n", true).Add("prompts.dat", "DATA", "p");
  const std::string first = head.Bytes();
  // Dropping the tail's file header lets its entries follow the big entry as part of one archive.
  const std::string rest = tail.Bytes().substr(tvx::kHeaderSize);
  WritePackage(dir, testkit::ArchiveBuilder());
  UniqueFd fd(::open((dir + "/install_data.tvx").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd.valid() || !WriteAll(fd.get(), first.data(), first.size()) ||
      ::pwrite(fd.get(), rest.data(), rest.size(), first.size() + kBigSize) !=
          static_cast<ssize_t>(rest.size())) {
    throw std::runtime_error("cannot write the sparse package");
  }
}

void MakeInstallation(const std::string& root) {
  // The mkdir makes the data directory when it is not there yet; its failure when the directory
  // already exists is ignored.
  testpkg::MakeInstallation(root, root + "data/");
  ::mkdir((root + "data").c_str(), 0755);
}

}  // namespace tavrix::fault
