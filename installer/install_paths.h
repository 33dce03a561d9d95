// The directories of one installation. Every field is a directory path ending in "/".
#pragma once

#include <string>

namespace tavrix {

// Longest directory the package's data files can record: a longer one would leave files in
// one place and a configuration that points elsewhere.
inline constexpr std::size_t kMaxDirectoryLength = 80;

struct InstallPaths {
  std::string SystemDir;
  std::string DataDir;
  std::string LogsDir;
  std::string MsgBaseDir;
  std::string ThemeDir;
  std::string SemaphoreDir;
  std::string EchomailInDir;
  std::string EchomailUnsecureDir;
  std::string EchomailOutDir;
  std::string LocalQwkDir;
};

// Sets the five directories that always lie under the system directory.
void DeriveSystemSubdirectories(InstallPaths& paths);

// The longest sub-path that DeriveSystemSubdirectories appends ("echomail/in/unsecure/").
std::size_t LongestSystemSubdirectory();

}  // namespace tavrix
