// The one way the program writes a file. The bytes go into a new file in the target's directory,
// created exclusively, so that no existing name is ever opened for writing; only when every byte
// is in does the new file take the target's name. Whatever stood at the name until then (a file,
// a symbolic link, a FIFO) is left alone, and a failure at any step leaves the name exactly as it
// was.
//
// For a name that is free, the new file has no name at all while it is written (an unnamed file
// of the directory's file system) and is linked to the name when complete, which fails rather
// than replace anything that took the name meanwhile. For a name that is taken, the new file is
// written under a hidden name beside it and then renamed over it:
// "." + the target's name + "." + process id + "-" + a count + ".tmp", the target's name cut
// short where the whole would pass the file system's name limit. (A file system without unnamed
// files gets such a hidden file for a free name too.)
//
// The new file keeps what writing into the old one kept: when a regular file stood at the name,
// its owner and group (as far as the process may set them) and, unless the file is to be
// executable, its permission bits. A new name gets 0666 less the umask, an executable file 0777
// less the umask (never a set-id bit). Mode and owner are set on the descriptor, never through a
// path. Other hard links to the old file keep the old content: the name gets a new file.
//
// In a directory that was empty when the object first opened it (one this run made, or found
// empty) every name is free unless this run wrote it, so the name is not looked up first: the
// link of the unnamed file refuses a taken name, and only then is the name looked at.
//
// While a hidden file exists, its name is kept where a signal handler finds it
// (RemovePendingTemporary), so that only SIGKILL or a power loss can leave it behind. The program
// writes one file at a time, so at most one such file is ever left.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "support/fd.h"

namespace tavrix {

// A new file, complete and flushed as asked, under a hidden name in its target's directory,
// waiting to take the target's name (ReplacementSet). Nothing removes it on its own.
struct StagedFile {
  UniqueFd Directory;         // the target's directory
  std::string DirectoryPath;  // as given, for messages: ends in "/" or is "" for "."
  std::string Name;           // the target's last part
  std::string Hidden;         // the new file's name in the directory
  // With flush: the new file, open while its writeback runs, so that many staged files reach
  // the disk together instead of one after another; the set waits for it before any name
  // changes.
  UniqueFd File;
};

class FileReplacement {
 public:
  struct Options {
    bool Executable = false;  // mode 0777 whatever stood at the name
    // The new file reaches the disk before it takes the name, and the directory after, so that
    // a power loss finds the old file or the whole new one.
    bool Flush = false;
    // The new file gets a hidden name at once, for Stage.
    bool Hidden = false;
  };

  FileReplacement() = default;
  // An unfinished replacement is abandoned.
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Looks at the name `path` and creates the new file for it. The directory part is used as
  // given (symbolic links in it are followed); the name's own last part never is. Fails, before
  // anything is created, when the directory cannot be opened or a directory stands at the name;
  // and when the new file cannot be created. Returns 0 or the errno value of the failure. One
  // object may write many files in turn: the directory stays open while the next file goes into
  // the same one.
  int Begin(std::string_view path, Options options) { return Result(Start(path, options)); }
  // The new file, open for writing, after a successful Begin.
  int Descriptor() const { return file_.get(); }
  // What stood at the name when Begin looked (not followed), or nullptr when nothing did.
  const struct stat* Previous() const { return hadPrevious_ ? &previous_ : nullptr; }
  // Gives the new file its mode and owner and then the name. On failure the new file is removed
  // and the name keeps what it held; with flush, a failed flush of the directory after the new
  // file took the name also fails, though the name then holds the new file. Returns 0 or the
  // errno value.
  int Commit() { return Result(Name()); }
  // Instead of Commit, with the option hidden: gives the new file its mode and owner and hands
  // it over under its hidden name; the name keeps what it held. With flush its writeback starts
  // here and the file stays open in `staged` for the wait (ReplacementSet::Commit). On failure
  // the new file is removed. Returns 0 or the errno value.
  int Stage(StagedFile& staged) { return Result(HandOver(staged)); }
  // After a successful Commit: the name was free and the new file took it (so the file is this
  // run's own); false when it replaced something.
  bool TookFreeName() const { return tookFreeName_; }
  // Removes the new file, if any; the name keeps what it held.
  void Abandon();

 private:
  // The steps behind Begin, Commit and Stage: false after a failure, its errno value in error_.
  bool Start(std::string_view path, Options options);
  bool Name();
  bool HandOver(StagedFile& staged);
  int Result(bool ok) const { return ok ? 0 : error_ != 0 ? error_ : EIO; }
  bool OpenDirectory(const std::string& directory);
  // Gives the new file a hidden name: `make` creates the file under the name it is handed, or
  // links the unnamed file to it, and fails with EEXIST when the name is taken. Each name is
  // recorded for a signal handler before it is tried.
  template <typename Make>
  bool TakeHiddenName(Make make);
  // Gives the unnamed file `name`; fails with EEXIST when the name is taken.
  bool LinkUnnamed(const std::string& name);
  bool Fail(int error);
  // Looks at what stands at the name now; false with errno set when that fails.
  bool LookUp();
  // Gives the new file its mode and owner, and flushes it when asked (unless `flush` is false).
  bool Finish(bool flush = true);

  Options options_;
  std::string directoryPath_;  // as given to Begin, of directory_
  UniqueFd directory_;
  UniqueFd file_;
  bool fresh_ = false;     // directory_ was empty when opened
  bool lookedUp_ = false;  // previous_ tells what stood at the name
  bool tookFreeName_ = false;
  bool unnamed_ = false;   // the new file has no name yet
  std::string name_;       // the target's last part
  std::string temporary_;  // the new file's hidden name while it exists
  struct stat previous_ {};
  bool hadPrevious_ = false;
  int error_ = 0;
};

// Writes bytes as the whole new content of path, through a FileReplacement. 0 on success,
// otherwise the errno value of the failed step.
int ReplaceFileContents(std::string_view path, std::string_view bytes,
                        FileReplacement::Options options = {});

// A hidden name for a new file of `name` in its directory, unique within this process.
std::string HiddenName(std::string_view name);
// Whether `entry` has the form of the hidden names that HiddenName gives `name`: what a killed
// run can leave beside it.
bool IsHiddenNameOf(std::string_view entry, std::string_view name);
// The id of the process that gave a hidden name (the number after the target's name), or 0 when
// `entry` is not of the form.
pid_t HiddenNameProcess(std::string_view entry);

// The mode of a program: 0777 less the process's umask.
mode_t ProgramMode();

// Removes the hidden file that a FileReplacement is writing, if there is one. Async-signal-safe:
// for a handler that ends the program on a signal.
void RemovePendingTemporary();

}  // namespace tavrix
