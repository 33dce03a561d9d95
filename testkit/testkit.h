// Shared helpers of the test suites: temporary directories, running the built programs as
// processes, and writing install archives byte by byte without the reader.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix::testkit {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory's path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// The build directory (holds build/install and build/tvxpack), from TAVRIX_BUILD_DIR.
std::string BuildDir();
std::string InstallProgram();
std::string TvxpackProgram();

// The emulator and its arguments that run the build's programs in a cross build
// (CMAKE_CROSSCOMPILING_EMULATOR); empty in a native build.
std::vector<std::string> Emulator();

// A copy of `program` that every user may run. The build tree may lie under a directory that
// only root can enter (a clone under /root or in a `mktemp -d` directory), so a program that a
// test runs as another user runs from a copy in a directory of mode 0755 under $TMPDIR (or
// /tmp), made once per test process and removed at its end.
std::string ReachableCopy(const std::string& program);

struct RunOptions {
  // argv[0] is the program's path. A program of the build directory runs under Emulator().
  std::vector<std::string> argv;
  std::string cwd;  // empty: the test's own working directory
  std::optional<mode_t> umask;
  // setgid/setuid to this user before exec (tests run as root); the program then runs from
  // ReachableCopy(argv[0]).
  std::optional<uid_t> dropToUid;
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  std::string stdinText;                // fed to the child's standard input
  int timeoutSeconds = 60;              // the child is killed after this
};

struct RunResult {
  int exitCode = -1;   // -1 when it did not exit normally
  int termSignal = 0;  // the signal that ended it, if any
  std::string out;     // standard output
  std::string err;     // standard error
};

RunResult Run(const RunOptions& options);

// A program of the build started in the background and held still, with the test as its
// tracer, right after its first successful flock: from then on it holds its lock for as long as
// the test wants, at a known point of its run, without any hook in the program.
class HeldRun {
 public:
  // Starts argv (argv[0] a program of the build) in cwd with umask 022; returns when the
  // program holds its lock, or when it ended without taking one (held() false).
  HeldRun(std::vector<std::string> argv, const std::string& cwd);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  bool held() const { return held_; }
  // The system does not let the test trace its child (a sandbox that forbids ptrace).
  bool untraceable() const { return untraceable_; }
  // Lets the program go on and waits for its end.
  RunResult Finish();

 private:
  pid_t pid_ = -1;
  bool held_ = false;
  bool untraceable_ = false;
  bool ended_ = false;
  int status_ = 0;
  std::string out_, err_;  // files that receive its output
};

// An unprivileged user id for permission tests (nobody).
inline constexpr uid_t kNobody = 65534;

// Runs body in a forked child and gives back its exit status (body's result), or -1 when the
// child did not exit normally. With asUser the child first becomes that user, since
// permission checks do not apply to root, which runs the tests.
int InChild(const std::function<int()>& body, std::optional<uid_t> asUser = std::nullopt);

// Sets the process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// Bytes that differ from block to block, so that a misplaced or repeated block shows.
std::string Pattern(std::size_t size);

// Every word of at most `length` letters of the alphabet, the empty one included, shortest
// first: inputs for comparing an operation with a plain reference exhaustively.
std::vector<std::string> WordsUpTo(std::size_t length, std::string_view alphabet);

std::string ReadFile(const std::string& path);  // the whole file; "" when absent
void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
bool Exists(const std::string& path);
mode_t FileMode(const std::string& path);  // permission bits, 0 when absent
ino_t Inode(const std::string& path);      // of the name itself (not followed), 0 when absent

// A tmpfs of `blocks` blocks of 4 KiB mounted at `path` (made if need be) for a scope, for
// tests of a disk that fills. Mounting needs root; mounted() tells whether it worked.
class SmallDisk {
 public:
  SmallDisk(std::string path, int blocks);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  static constexpr std::size_t kBlock = 4096;

 private:
  std::string path_;
  bool mounted_ = false;
};
// A FAT file system of 32 MiB on an image file, mounted at `path` through fusefat for a scope:
// a file system that refuses both the exchange of two names and hard links. Needs root,
// mkfs.vfat and fusefat; mounted() tells whether it worked, and why() why not.
class FatDisk {
 public:
  explicit FatDisk(std::string path);
  ~FatDisk();
  FatDisk(const FatDisk&) = delete;
  FatDisk& operator=(const FatDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string image_;
  bool mounted_ = false;
  std::string why_;
};

// Every regular file under root, as paths relative to root, sorted.
std::vector<std::string> ListFiles(const std::string& root);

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

// Builds archive bytes field by field with the format's offsets, so tests can also write
// what no writer should (bad lengths, negative sizes, missing signatures, cut-off data).
class ArchiveBuilder {
 public:
  struct Entry {
    std::string name;
    std::string group;
    std::string data;
    bool executable = false;
    std::optional<std::int32_t> sizeOverride;     // stored size instead of data.size()
    std::optional<std::uint8_t> nameLenOverride;  // stored length byte instead of name.size()
    std::optional<std::uint8_t> groupLenOverride;
    bool badSignature = false;

    Entry() = default;
    // A ROOT entry; `change` sets the fields that a test stores wrongly on purpose.
    Entry(std::string entryName, std::string entryData,
          const std::function<void(Entry&)>& change = {})
        : name(std::move(entryName)), group("ROOT"), data(std::move(entryData)) {
      if (change) change(*this);
    }
  };
  ArchiveBuilder& Add(std::string name, std::string group, std::string data,
                      bool executable = false);
  ArchiveBuilder& Add(Entry entry);
  ArchiveBuilder& Version(std::uint16_t version);
  std::string Bytes() const;
  void WriteTo(const std::string& path) const;

 private:
  std::uint16_t version_ = 3;
  std::vector<Entry> entries_;
};

}  // namespace tavrix::testkit
