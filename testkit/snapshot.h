// What a run leaves on disk, as a tree to compare before and after.
#pragma once

#include <sys/types.h>

#include <map>
#include <ostream>
#include <string>

namespace tavrix::testkit {

// A file or directory as a run leaves it. Anything else (a symbolic link, a FIFO) is a node that
// is neither, with no bytes.
struct Node {
  bool directory = false;
  mode_t mode = 0;    // permission bits
  std::string bytes;  // a file's contents
  bool operator==(const Node&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Node& node);
Node File(std::string bytes, mode_t mode = 0644);
Node Directory(mode_t mode = 0755);

// Everything below root, by path relative to root ("a", "a/b"), directories included; empty
// when root does not exist.
using Tree = std::map<std::string, Node>;
Tree Snapshot(const std::string& root);

}  // namespace tavrix::testkit
