// Files read and written whole by tests, and what stat says of a name.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrix::testkit {

std::string ReadFile(const std::string& path);  // the whole file; "" when absent
void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
bool Exists(const std::string& path);
mode_t FileMode(const std::string& path);  // permission bits, 0 when absent
ino_t Inode(const std::string& path);      // of the name itself (not followed), 0 when absent

// Every regular file under root, as paths relative to root, sorted.
std::vector<std::string> ListFiles(const std::string& root);

}  // namespace tavrix::testkit
