// The packing list of `tvxpack create`: one file per line: group, executable flag (0 or 1) and
// path, separated by whitespace; the path is the rest of the line, so it may hold spaces. Blank
// lines and lines whose first non-blank character is "#" are ignored. The entry's name is the
// path's last component.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

struct ManifestItem {
  int Line = 0;  // counted from 1
  std::string Group;
  bool Executable = false;
  std::string Path;  // relative paths already joined to the manifest's directory
  std::string Name;  // the path's last component
};

// Reads the whole manifest; relative paths are joined to baseDir ("" or ending in "/").
// The group and name are checked the way the archive reader would judge them. On the first
// bad line: false, with errorLine and error set.
bool ParseManifest(std::string_view text, std::string_view baseDir,
                   std::vector<ManifestItem>& items, int& errorLine, std::string& error);

// The groups that the installer unpacks, in its order.
inline constexpr std::array<std::string_view, 6> kPackageGroups = {"ROOT",  "DATA",   "TEXT",
                                                                   "MENUS", "SCRIPT", "DOCS"};

// An entry as the installer will unpack it.
struct PackageEntry {
  std::string Group;
  std::string Name;
};

// What keeps the installer from installing a package completely: the index of the entry at
// fault (-1 for a file that is missing altogether) and why.
struct PackageFault {
  int Index = -1;
  std::string Text;
};

// The first fault of a package's entries, in file order: a group that the installer does not
// unpack, a name twice in one group (the second would replace the first), and then a missing
// tavrix.dat (ROOT), mbases.dat or fbases.dat (DATA), the files the installation configures.
std::optional<PackageFault> FindPackageFault(const std::vector<PackageEntry>& entries);

}  // namespace tavrix
