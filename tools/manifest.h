// The packing list of `tvxpack create`: one file per line, three fields separated by
// whitespace: group, executable flag (0 or 1), path. Blank lines and lines whose first
// non-blank character is "#" are ignored. The entry's name is the path's last component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

struct ManifestItem {
  int line = 0;  // counted from 1
  std::string group;
  bool executable = false;
  std::string path;  // relative paths already joined to the manifest's directory
  std::string name;  // the path's last component
};

// Reads the whole manifest; relative paths are joined to baseDir ("" or ending in "/").
// The group and name are checked the way the archive reader would judge them. On the first
// bad line: false, with errorLine and error set.
bool ParseManifest(std::string_view text, std::string_view baseDir,
                   std::vector<ManifestItem>& items, int& errorLine, std::string& error);

}  // namespace tavrix
