// make_package WORKDIR: writes the files of a synthetic package of realistic shape into
// WORKDIR/tree/<group folder>/ and its packing list, WORKDIR/manifest.txt, for tvxpack.
// make_package WORKDIR small: the package of small files instead: 2,000 display files of 1 to
// 16 KiB in WORKDIR/tree/text/, where the cost of making each file's name weighs most, and beside
// them the three data files of 1 KiB that every package carries, so that tvxpack packs it.
//
// About 5,000 files over the six groups: display files, menus, scripts, documents and data
// records of 1 to 64 KiB (sizes spread evenly on a log scale, so small files dominate, as in
// a real board), a few programs and documents of several MiB, and one file of 512 MiB. The
// data files that an installation patches (tavrix.dat, mbases.dat, fbases.dat) come from
// tvx_sample_data, run by the benchmark before this program; their lines are in the list.
// Names are unique across groups, so extracting every entry into one directory leaves
// exactly the files of the tree. Contents are pseudo-random and the same on every run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fd.h"

namespace {

using tavrix::UniqueFd;
using tavrix::WriteAll;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

// xorshift64*: fast, deterministic filler that no file system can compress or share.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed | 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // Evenly spread on a log scale between low and high (inclusive).
  std::uint64_t LogUniform(std::uint64_t low, std::uint64_t high) {
    const double unit = static_cast<double>(Next() >> 11) / static_cast<double>(1ULL << 53);
    const double value = std::exp(
        std::log(static_cast<double>(low)) +
        unit * (std::log(static_cast<double>(high + 1)) - std::log(static_cast<double>(low))));
    const auto size = static_cast<std::uint64_t>(value);
    return size > high ? high : size;
  }

 private:
  std::uint64_t state_;
};

bool WriteRandomFile(const std::string& path, std::uint64_t size, Random& random) {
  UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.valid()) return false;
  static std::vector<std::uint64_t> chunk(kMiB / sizeof(std::uint64_t));
  while (size > 0) {
    for (std::uint64_t& word : chunk) word = random.Next();
    const std::uint64_t now = size < kMiB ? size : kMiB;
    if (!WriteAll(out.get(), chunk.data(), now)) return false;
    size -= now;
  }
  return out.reset();
}

struct Group {
  const char* name;    // the archive group
  const char* folder;  // its folder in the tree
  const char* stem;    // file names: stem + number + extension
  const char* extension;
  int smallFiles;  // files of 1 to 64 KiB
};

// 4,988 files; with the nine named below and the three data files, 5,000 entries.
constexpr Group kGroups[] = {
    {"ROOT", "root", "nodelist", ".idx", 195},  {"DATA", "data", "record", ".dat", 700},
    {"TEXT", "text", "screen", ".ans", 2200},   {"MENUS", "menus", "menu", ".mnu", 800},
    {"SCRIPT", "scripts", "door", ".mps", 600}, {"DOCS", "docs", "guide", ".txt", 493},
};

// Files that a package carries under names of their own: the programs, the manual, the
// theme's settings, the prompts and one large data file.
struct Named {
  const char* group;
  const char* folder;
  const char* name;
  std::uint64_t size;
  bool program;
};

constexpr Named kNamed[] = {
    {"ROOT", "root", "tavrix", 6 * kMiB, true},
    {"ROOT", "root", "txd", 3 * kMiB, true},
    {"ROOT", "root", "tvtool", 4 * kMiB, true},
    {"ROOT", "root", "ftnsync", 2 * kMiB, true},
    {"ROOT", "root", "tvedit", 5 * kMiB, true},
    {"DOCS", "docs", "manual.pdf", 8 * kMiB, false},
    {"TEXT", "text", "theme.ini", 2 * kKiB, false},
    {"DATA", "data", "prompts.dat", 48 * kKiB, false},
    {"DATA", "data", "filebase.pak", 512 * kMiB, false},
};

bool WriteManifest(const std::string& work, const std::string& manifest) {
  UniqueFd out(::open((work + "manifest.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!out.valid() || !WriteAll(out.get(), manifest.data(), manifest.size()) || !out.reset()) {
    std::perror((work + "manifest.txt").c_str());
    return false;
  }
  return true;
}

// Writes `count` files of `low` to `high` bytes into the group's folder and lists them.
bool WriteGroup(const std::string& work, const Group& group, std::uint64_t low, std::uint64_t high,
                Random& random, std::string& manifest) {
  const std::string folder = work + "tree/" + group.folder + "/";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(folder.c_str());
    return false;
  }
  for (int i = 0; i < group.smallFiles; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d%s", group.stem, i, group.extension);
    if (!WriteRandomFile(folder + name, random.LogUniform(low, high), random)) {
      std::perror((folder + name).c_str());
      return false;
    }
    manifest += std::string(group.name) + " 0 tree/" + group.folder + "/" + name + "\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool small = argc == 3 && std::strcmp(argv[2], "small") == 0;
  if (argc != 2 && !small) {
    std::fputs(
        "usage: make_package WORKDIR [small] (WORKDIR/tree/ holds the data files already,\n"
        "unless small)\n",
        stderr);
    return 2;
  }
  const std::string work = std::string(argv[1]) + "/";
  Random random(20240607);
  if (small) {
    constexpr Group kSmall{"TEXT", "text", "screen", ".ans", 2000};
    std::string manifest = "# The benchmark's package of small files: GROUP FLAG PATH.\n";
    if (::mkdir((work + "tree").c_str(), 0755) != 0 && errno != EEXIST) return 1;
    if (!WriteGroup(work, kSmall, kKiB, 16 * kKiB, random, manifest)) return 1;
    for (const char* needed : {"ROOT tavrix.dat", "DATA mbases.dat", "DATA fbases.dat"}) {
      const std::string line = needed;
      const std::string path = "tree/text/" + line.substr(5);
      if (!WriteRandomFile(work + path, kKiB, random)) {
        std::perror((work + path).c_str());
        return 1;
      }
      manifest += line.substr(0, 4) + " 0 " + path + "\n";
    }
    return WriteManifest(work, manifest) ? 0 : 1;
  }
  std::string manifest =
      "# Synthetic package of the benchmark: GROUP FLAG PATH.\n"
      "ROOT 0 tree/root/tavrix.dat\n"
      "DATA 0 tree/data/mbases.dat\n"
      "DATA 0 tree/data/fbases.dat\n";
  for (const Group& group : kGroups) {
    if (!WriteGroup(work, group, kKiB, 64 * kKiB, random, manifest)) return 1;
  }
  for (const Named& file : kNamed) {
    const std::string path = std::string("tree/") + file.folder + "/" + file.name;
    if (!WriteRandomFile(work + path, file.size, random)) {
      std::perror((work + path).c_str());
      return 1;
    }
    manifest += std::string(file.group) + (file.program ? " 1 " : " 0 ") + path + "\n";
  }
  return WriteManifest(work, manifest) ? 0 : 1;
}
