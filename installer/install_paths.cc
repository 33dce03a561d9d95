#include "installer/install_paths.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace tavrix {

namespace {

// A chosen directory is its own field and nothing below it; every other one that InstallPaths
// holds lies below the system directory, and only those that InstallPaths holds are recorded.
constexpr bool WellFormed(const InstallDirectory& d) {
  if (d.MadeFrom == d.Field) return d.Below.empty() && d.RecordedAt[0] != 0;
  if (d.Below.empty() || d.Below.back() != '/') return false;
  if (d.Field != nullptr) return d.MadeFrom == &InstallPaths::SystemDir && d.RecordedAt[0] != 0;
  return d.RecordedAt[0] == 0 && d.RecordedAt[1] == 0;
}
static_assert(std::all_of(kInstallDirectories.begin(), kInstallDirectories.end(), WellFormed));

// The levels of a path, "/" separating them; empty levels included.
std::vector<std::string_view> Levels(std::string_view path) {
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    levels.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return levels;
}

// The path as the system resolves it, or nothing when some level of it does not exist (or
// cannot be searched, or loops).
std::optional<std::string> Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

std::string Joined(const std::string& directory, std::string_view level) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += level;
  return joined;
}

}  // namespace

bool OnKernelFileSystem(const std::string& directory) {
  struct statfs fs {};
  if (::statfs(directory.c_str(), &fs) != 0) return false;
  // The magic numbers are 32 bits wide; f_type is a signed int on 32-bit processors.
  constexpr std::uint32_t kKernelTypes[] = {
      PROC_SUPER_MAGIC, SYSFS_MAGIC,      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,
      TRACEFS_MAGIC,    SECURITYFS_MAGIC, PSTOREFS_MAGIC,     BPF_FS_MAGIC,        EFIVARFS_MAGIC,
      SELINUX_MAGIC,    SMACK_MAGIC,      DEVPTS_SUPER_MAGIC, BINFMTFS_MAGIC,      NSFS_MAGIC,
  };
  const auto type = static_cast<std::uint32_t>(fs.f_type);
  return std::find(std::begin(kKernelTypes), std::end(kKernelTypes), type) !=
         std::end(kKernelTypes);
}

std::string PathBelow(const std::string& directory, std::string_view below) {
  std::string path = directory;
  path += below;
  return path;
}

std::string DirectoryPath(const InstallPaths& paths, const InstallDirectory& directory) {
  if (directory.Field != nullptr) return paths.*directory.Field;
  return PathBelow(paths.*directory.MadeFrom, directory.Below);
}

std::vector<std::string> InstallDirectories(const InstallPaths& paths) {
  std::vector<std::string> directories;
  for (const InstallDirectory& directory : kInstallDirectories) {
    directories.push_back(DirectoryPath(paths, directory));
  }
  return directories;
}

void DeriveSystemSubdirectories(InstallPaths& paths) {
  for (const InstallDirectory& directory : kInstallDirectories) {
    if (directory.Field == nullptr || directory.Field == directory.MadeFrom) continue;
    paths.*directory.Field = PathBelow(paths.*directory.MadeFrom, directory.Below);
  }
}

InstallPaths DefaultPaths(std::string_view systemDir) {
  InstallPaths paths;
  const std::string s(systemDir);
  paths.SystemDir = s;
  paths.DataDir = s + "data/";
  paths.MsgBaseDir = s + "msgs/";
  paths.ThemeDir = s + "themes/";
  paths.LogsDir = s + "logs/";
  DeriveSystemSubdirectories(paths);
  return paths;
}

namespace {

// The directory joined to base when relative, in the form the system resolves it to: the
// longest leading part that exists resolved (links and ".." included), the rest added as text.
std::string SystemForm(std::string_view directory, std::string_view base) {
  const bool absolute = !directory.empty() && directory.front() == '/';
  std::string result(absolute ? std::string_view("/") : base);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  result = Resolved(result).value_or(result);
  // The levels that do not exist yet will be plain directories, so text alone says where they
  // lead, until ".." has taken them all away again.
  std::size_t pending = 0;  // levels at the end of result that do not exist
  for (std::string_view level : Levels(directory)) {
    if (level.empty() || level == ".") continue;
    if (pending == 0) {
      if (auto resolved = Resolved(Joined(result, level))) {
        result = *resolved;
        continue;
      }
    }
    if (level == "..") {
      result.erase(std::max<std::size_t>(result.rfind('/'), 1));
      if (pending > 0) --pending;
    } else {
      result = Joined(result, level);
      ++pending;
    }
  }
  if (result.back() != '/' && (directory.empty() || directory.back() != '\\')) result += '/';
  return result;
}

}  // namespace

std::string AbsoluteDirectory(std::string_view directory, std::string_view base) {
  const bool absolute = !directory.empty() && directory.front() == '/';
  const std::vector<std::string_view> levels = Levels(directory);
  const bool dotted = std::any_of(levels.begin(), levels.end(), [](std::string_view level) {
    return level == "." || level == "..";
  });
  if (absolute && !dotted) return std::string(directory);
  return SystemForm(directory, base);
}

std::optional<std::string> CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return std::nullopt;
  return std::string(buffer);
}

std::optional<int> CreationError(const std::string& directory) {
  // Walk down from the root to the first level that is not there: the levels above it are
  // searched, it is made in the one above it, and every level below it is made by the
  // installation itself.
  std::string reached = "/";
  const std::vector<std::string_view> levels = Levels(directory);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].empty()) continue;
    const std::string level = Joined(reached, levels[i]);
    struct stat st {};
    if (::stat(level.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        reached = level;
        continue;
      }
      // A file in the way: at the directory's own name it stands where the directory would.
      const bool last = std::all_of(levels.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    levels.end(), [](std::string_view l) { return l.empty(); });
      return last ? EEXIST : ENOTDIR;
    }
    if (errno != ENOENT) return errno;
    // A symbolic link that leads nowhere takes the name as a file would.
    if (::lstat(level.c_str(), &st) == 0) return EEXIST;
    if (OnKernelFileSystem(reached)) return EPERM;
    if (::faccessat(AT_FDCWD, reached.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The place of a chosen directory on the form.
std::size_t FormOrder(std::string InstallPaths::*field) {
  return static_cast<std::size_t>(
      std::find(kChosenDirectories.begin(), kChosenDirectories.end(), field) -
      kChosenDirectories.begin());
}

DirectoryRefusal Refusal(std::string InstallPaths::*field, std::string_view message,
                         const std::string& directory, std::string_view reason = {}) {
  std::string text = std::string(message) + directory;
  if (!reason.empty()) text += ": " + std::string(reason);
  return {field, text, directory};
}

}  // namespace

std::string TooLongMessage(const std::string& directory, std::string_view builtOn) {
  const std::string length = std::to_string(directory.size());
  if (builtOn.empty()) {
    return std::string(kMsgDirectoryTooLong) + directory + " (" + length + " characters)";
  }
  return std::string(builtOn) + " too long: " + directory + " takes " + length + " characters (" +
         std::to_string(kMaxDirectoryLength) + " at most)";
}

std::optional<DirectoryRefusal> CheckRecordedLengths(const InstallPaths& absolute,
                                                     std::string_view systemDirectory) {
  // Where the data files record a directory, it must fit their fields. The chosen directories
  // are taken in the form's order, each with those built on it, in the order tavrix.dat records
  // them.
  std::vector<const InstallDirectory*> recorded;
  for (const InstallDirectory& directory : kInstallDirectories) {
    if (directory.RecordedAt[0] != 0) recorded.push_back(&directory);
  }
  std::sort(recorded.begin(), recorded.end(), [](const auto* a, const auto* b) {
    const std::size_t formA = FormOrder(a->MadeFrom), formB = FormOrder(b->MadeFrom);
    return formA != formB ? formA < formB : a->RecordedAt[0] < b->RecordedAt[0];
  });
  for (const InstallDirectory* directory : recorded) {
    const std::string& path = absolute.*directory->Field;
    if (path.size() <= kMaxDirectoryLength) continue;
    // A directory the operator did not type is traced back to the one it is built on.
    const bool derived = directory->Field != directory->MadeFrom;
    return DirectoryRefusal{directory->MadeFrom,
                            TooLongMessage(path, derived ? systemDirectory : ""), path};
  }
  return std::nullopt;
}

std::optional<DirectoryRefusal> CheckNewDirectories(const InstallPaths& typed,
                                                    InstallPaths& absolute) {
  const std::optional<std::string> base = CurrentDirectory();
  absolute = typed;
  for (std::size_t i = 0; i < kChosenDirectories.size(); ++i) {
    // An empty directory would become the file system's root.
    const std::string& directory = typed.*kChosenDirectories[i];
    if (directory.find_first_not_of(' ') == std::string::npos) {
      return DirectoryRefusal{
          kChosenDirectories[i],
          std::string(kMsgNoDirectoryGiven) + std::string(kChosenDirectoryNames[i]), ""};
    }
  }
  for (auto field : kChosenDirectories) {
    const std::string& directory = typed.*field;
    if (!base && (directory.empty() || directory.front() != '/')) {
      return DirectoryRefusal{field, std::string(kMsgNoCurrentDirectory), ""};
    }
    absolute.*field = AbsoluteDirectory(directory, base.value_or("/"));
  }
  DeriveSystemSubdirectories(absolute);

  if (auto refusal = CheckRecordedLengths(absolute, kChosenDirectoryNames[0])) return refusal;

  // The installation makes its directories in this order and refuses one that is there when
  // its turn comes: one that exists now, or one that an earlier step made, itself or as a level
  // above its own directory. Two texts can name one directory ("//", links on the way), so they
  // are compared in the form the system resolves them to.
  const std::vector<std::string> made = InstallDirectories(absolute);
  std::vector<std::string> resolved;
  for (const std::string& directory : made) resolved.push_back(SystemForm(directory, "/"));
  for (std::size_t k = 0; k < made.size(); ++k) {
    const std::string& directory = made[k];
    const auto field = kInstallDirectories[k].MadeFrom;
    if (DirectoryExists(directory)) return Refusal(field, kMsgDirectoryExists, directory);
    for (std::size_t j = 0; j < k; ++j) {
      if (!resolved[j].starts_with(resolved[k])) continue;
      // The operator corrects the later field on the form; the system directory's own
      // directories come first there.
      const auto earlier = kInstallDirectories[j].MadeFrom;
      const auto later = FormOrder(earlier) > FormOrder(field) ? earlier : field;
      return Refusal(later,
                     resolved[j] == resolved[k] ? kMsgDirectoryTwice : kMsgDirectoryHoldsAnother,
                     directory);
    }
    if (const std::optional<int> error = CreationError(directory)) {
      return Refusal(field, kMsgUnableToCreateDirectory, directory, std::strerror(*error));
    }
  }
  return std::nullopt;
}

}  // namespace tavrix
