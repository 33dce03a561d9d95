/*
 * Collects the sizes of planned files per target directory and checks them against free space, one
 * file system at a time. Add groups sizes under the exact directory text it is given. Check
 * resolves each directory to the nearest existing one, asks statvfs there for the block size and
 * f_bavail, and merges targets that share a device. Each file is rounded up to whole blocks before
 * it is summed. The first file system, in the order it was first met, whose need exceeds its free
 * bytes is reported in KiB.
 */
#include "support/files_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tavrix {

namespace {

// The nearest existing directory at or above `directory`, as far as the text tells.
std::optional<struct stat> NearestExisting(std::string directory, std::string* found) {
  // Each pass trims trailing slashes (a lone "/" stays), probes the name, then cuts after the last
  // slash for the next trim: "/d/bbs/data/" tries "/d/bbs/data", then "/d/bbs", then "/d". A
  // relative name with no slash left becomes "", which is probed as ".".
  while (true) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    struct stat st;
    const std::string probe = directory.empty() ? "." : directory;
    if (::stat(probe.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *found = probe;
      return st;
    }
    if (directory.empty() || directory == "/") return std::nullopt;
    const std::size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
  }
}

}  // namespace

void SpaceNeeds::Add(const std::string& directory, std::int64_t size) {
  for (Target& target : targets_) {
    if (target.Directory == directory) {
      target.Sizes.push_back(size);
      return;
    }
  }
  targets_.push_back({directory, {size}});
}

std::optional<SpaceShortage> SpaceNeeds::Check() const {
  struct FileSystem {
    dev_t device;
    std::string firstDirectory;
    std::uint64_t needed = 0;  // bytes in whole blocks
    std::uint64_t available = 0;
  };
  std::vector<FileSystem> systems;
  for (const Target& target : targets_) {
    std::string existing;
    const std::optional<struct stat> st = NearestExisting(target.Directory, &existing);
    struct statvfs vfs;
    if (!st || ::statvfs(existing.c_str(), &vfs) != 0) continue;
    // The available bytes come from the first target's statvfs; later targets on the same device
    // only add to the need.
    const std::uint64_t block = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    if (block == 0) continue;
    FileSystem* system = nullptr;
    for (FileSystem& known : systems) {
      if (known.device == st->st_dev) system = &known;
    }
    if (system == nullptr) {
      systems.push_back(
          {st->st_dev, target.Directory, 0, static_cast<std::uint64_t>(vfs.f_bavail) * block});
      system = &systems.back();
    }
    for (std::int64_t size : target.Sizes) {
      const auto bytes = static_cast<std::uint64_t>(size < 0 ? 0 : size);
      // With 4096-byte blocks, 4097 bytes count as 8192 and 0 bytes count as 0; a negative size
      // counts as 0.
      system->needed += (bytes + block - 1) / block * block;
    }
  }
  for (const FileSystem& system : systems) {
    if (system.needed > system.available) {
      // The needed KiB round up and the free KiB round down.
      return SpaceShortage{system.firstDirectory, (system.needed + 1023) / 1024,
                           system.available / 1024};
    }
  }
  return std::nullopt;
}

std::string ShortageMessage(const SpaceShortage& shortage) {
  return "Not enough disk space in " + shortage.Directory + ": " +
         std::to_string(shortage.NeededKiB) + " KiB needed, " + std::to_string(shortage.FreeKiB) +
         " KiB free";
}

}  // namespace tavrix
