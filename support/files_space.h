// Whether the files a run is about to write fit on the disk: each target directory's file
// system is asked for the blocks free to this process, and each file counts rounded up to whole
// blocks of that file system. Directories that do not exist yet count on the file system of
// the nearest directory above them that does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrix {

struct SpaceShortage {
  std::string Directory;  // the first target directory added on the file system short of room
  std::uint64_t NeededKiB = 0;
  std::uint64_t FreeKiB = 0;
};

class SpaceNeeds {
 public:
  // A file of `size` bytes will be written into `directory`.
  void Add(const std::string& directory, std::int64_t size);
  // The first file system (in the order its directories were added) that lacks the room, or
  // nothing when all have it. A directory whose file system cannot be asked is not judged.
  std::optional<SpaceShortage> Check() const;

 private:
  struct Target {
    std::string Directory;
    std::vector<std::int64_t> Sizes;
  };
  std::vector<Target> targets_;
};

// "Not enough disk space in DIR: N KiB needed, M KiB free"
std::string ShortageMessage(const SpaceShortage& shortage);

}  // namespace tavrix
