// The directories of one installation. Every field is a directory path ending in "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The package's programs run from their own directory, so the configuration must name every
// directory from the file system's root. A directory that begins with "/" comes back as it is;
// any other is joined to base (an absolute directory), its "." and empty levels dropped. ".."
// stays: a symbolic link on the way can make it lead elsewhere than the text suggests.
std::string AbsoluteDirectory(std::string_view directory, std::string_view base);

// The process's current directory; nothing when it no longer exists.
std::optional<std::string> CurrentDirectory();

// Every field made absolute against the current directory; false when that cannot be found.
bool MakeAbsolute(InstallPaths& paths);

// The first field, in the order of the struct, longer than the data files can record.
std::optional<std::string> TooLongDirectory(const InstallPaths& paths);

inline constexpr std::string_view kMsgDirectoryTooLong =
    "Directory name too long (80 characters at most): ";
inline constexpr std::string_view kMsgNoCurrentDirectory = "Current directory not found";

}  // namespace tavrix
