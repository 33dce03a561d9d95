/*
 * Records every entry under a directory, with its permission bits and, for regular files, its
 * contents, so tests can compare disk state before and after.
 */
#include "testkit/snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "testkit/files.h"

namespace tavrix::testkit {

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const Node& node) {
  // Prints the mode in octal, then restores decimal so later numbers in the stream stay decimal.
  out << (node.directory ? "directory " : "file ") << std::oct << node.mode << std::dec;
  if (!node.directory)
    out << " \"" << node.bytes.substr(0, 40) << "\" (" << node.bytes.size() << " bytes)";
  return out;
}

Node File(std::string bytes, mode_t mode) {
  return Node{false, mode, std::move(bytes)};
}

Node Directory(mode_t mode) {
  return Node{true, mode, {}};
}

Tree Snapshot(const std::string& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    // lstat does not follow links, so a symbolic link is recorded as neither file nor directory,
    // with no bytes.
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    Node node;
    node.directory = S_ISDIR(st.st_mode);
    // 07777 keeps the setuid, setgid and sticky bits as well as the permission bits.
    node.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) node.bytes = ReadFile(entry.path());
    tree[fs::relative(entry.path(), root).string()] = node;
  }
  return tree;
}

}  // namespace tavrix::testkit
