// File and directory operations shared by the installation modes. Every operation reports
// by its result and never prints or ends the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

struct CopyOptions {
  bool KeepTime = false;  // the copy gets the source's exact modification time
};

struct CopyResult {
  int Error = 0;              // 0, or the errno value of the step that failed
  bool TookFreeName = false;  // after a copy: the name was free before, so the copy is new
};

// Copies source's bytes into a new file that replaces destination once it is complete
// (FileReplacement: a symbolic link at destination is replaced, not followed). A source that is
// the destination itself is left intact and gives EINVAL. A failed copy leaves destination as it
// was.
CopyResult CopyFile(const std::string& source, const std::string& destination,
                    CopyOptions options = {});
// Rename, else copy with time and delete the source. 0 when the file stands at destination.
int MoveFile(const std::string& source, const std::string& destination);
// 0 on success (a file at destination is replaced), otherwise an errno value.
int RenameFile(const std::string& source, const std::string& destination);
// 0 on success, otherwise an errno value.
int EraseFile(const std::string& path);

// True when the path names an existing directory (symbolic links followed); "" is false.
bool DirectoryExists(std::string_view path);
// Creates the directory and every missing one above it (mode 0777 less the umask). False
// when a level is a plain file or cannot be created; levels made before that stay. With made,
// every level this call created is added to it, in the order of making.
bool CreateDirectoryTree(std::string_view path, std::vector<std::string>* made = nullptr);
// Appends "/" unless the path ends in "/" or "\".
std::string AddSlash(std::string_view path);
// AddSlash, then every "\" becomes "/"; "" gives "/".
std::string NormalizeDirectory(std::string_view path);

}  // namespace tavrix
