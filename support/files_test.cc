/*
 * Tests the file helpers against real files in temporary directories: path text, directory probing
 * and creation, copying, moving, renaming and erasing. Cases that need another user run their body
 * through testkit::InChild as testkit::kNobody and compare the int it reports. Cases that need a
 * second file system use a directory under /dev/shm and skip when it shares a device with the
 * temporary directory. Copy tests check the destination's bytes, mode, inode and times, and that
 * no descriptor stays open and no file is left beside it.
 */
#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using namespace std::string_literals;
using testkit::Exists;
using testkit::FileMode;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// Bodies answer 0 for success, or else 1 or an errno value, because that int is what the callers
// compare.
int AsNobody(const std::function<int()>& body) {
  return testkit::InChild(body, testkit::kNobody);
}

// A copy's outcome as an exit status: 0 for success, else its errno value.
int Outcome(const CopyResult& copy) {
  if (copy.Error == 0) return 0;
  // An exit status carries eight bits, so errno values from 1 to 249 pass through unchanged, and
  // anything else, negative or 250 and above, becomes 250.
  return copy.Error > 0 && copy.Error < 250 ? copy.Error : 250;
}

// A temporary directory on the shared-memory file system, for moves between file systems.
class ShmDir {
 public:
  ShmDir() {
    // mkdtemp fills in the X's and creates the directory with mode 0700. When it fails, path_
    // stays empty, OnDifferentFileSystems answers false, and the cross-file-system tests skip.
    char pattern[] = "/dev/shm/tavrix-test-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
    // 0755 lets the unprivileged user reach the files inside; tests that need it to write there
    // widen the mode to 0777 themselves.
    if (!path_.empty()) ::chmod(path_.c_str(), 0755);
  }
  ~ShmDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

dev_t DeviceOf(const std::string& path) {
  // When stat fails, the struct stays zeroed, so a missing path reports device 0.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_dev;
}

bool OnDifferentFileSystems(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && DeviceOf(a) != DeviceOf(b);
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  // This is an EXPECT rather than an ASSERT: a failed stat is recorded and the zeroed struct is
  // returned, so the caller's later checks still run.
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

void SetModificationTime(const std::string& path, timespec time) {
  // UTIME_OMIT leaves the access time as it is; only the modification time is set.
  const timespec times[2] = {{0, UTIME_OMIT}, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The fixed seed makes Bytes(n) the same on every call, so a test can build the expected content
  // again. Keeping each state's high byte gives varying bytes, zeros included, so a chunk written
  // twice or at the wrong offset is unlikely to compare equal.
  std::uint32_t state = 12345;
  for (char& ch : bytes) {
    state = state * 1103515245u + 12345u;
    ch = static_cast<char>(state >> 24);
  }
  return bytes;
}

int OpenDescriptors() {
  // Every entry of /proc/self/fd is counted, including "." and ".." and the descriptor of the
  // listing itself. These extras are the same on each call, so only a difference between two
  // counts means anything. Without /proc, both counts are 0.
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST(PathTest, AddSlashAndNormalizeDirectory) {
  struct Case {
    std::string path, added, normalized;
  };
  // AddSlash never collapses or converts separators: "x//" stays as it is, and a trailing
  // backslash counts as an ending, so only NormalizeDirectory turns "c:\bbs\" into slashes.
  const Case cases[] = {
      {"/home/bbs", "/home/bbs/", "/home/bbs/"},
      {"/home/bbs/", "/home/bbs/", "/home/bbs/"},
      {"c:\\bbs\\", "c:\\bbs\\", "c:/bbs/"},
      {"data\\msgs", "data\\msgs/", "data/msgs/"},
      {"a\\b\\", "a\\b\\", "a/b/"},
      {"/", "/", "/"},
      {"", "/", "/"},
      {"x//", "x//", "x//"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddSlash(c.path), c.added) << "'" << c.path << "'";
    EXPECT_EQ(NormalizeDirectory(c.path), c.normalized) << "'" << c.path << "'";
  }
}

TEST(DirectoryExistsTest, TellsDirectoriesFromEverythingElse) {
  TempDir tmp;
  WriteFile(tmp / "file", "x");
  ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((tmp / "dir").c_str(), (tmp / "dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "file").c_str(), (tmp / "filelink").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "absent").c_str(), (tmp / "dangling").c_str()), 0);

  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_TRUE(DirectoryExists("/"));
  // The trim removes all three slashes, and the empty remainder is probed as "/.", the root.
  EXPECT_TRUE(DirectoryExists("///"));
  EXPECT_TRUE(DirectoryExists("/tmp///"));
  EXPECT_TRUE(DirectoryExists(tmp.path()));
  EXPECT_TRUE(DirectoryExists(tmp / "dir/"));
  EXPECT_TRUE(DirectoryExists(tmp / "dirlink"));
  EXPECT_FALSE(DirectoryExists(tmp / "file"));
  // The appended "/." makes the system refuse a plain file, even after a trailing slash.
  EXPECT_FALSE(DirectoryExists(tmp / "file/"));
  EXPECT_FALSE(DirectoryExists(tmp / "filelink"));
  // The final link is followed, so a link whose target is missing fails stat.
  EXPECT_FALSE(DirectoryExists(tmp / "dangling"));
  EXPECT_FALSE(DirectoryExists(tmp / "absent"));
  // Cut at the zero byte the path would name the directory; with it, it names nothing.
  EXPECT_FALSE(DirectoryExists(tmp / "dir\0x"s));
}

TEST(CreateDirectoryTreeTest, CreatesEveryMissingLevelLessTheUmask) {
  TempDir tmp;
  // Under umask 002, the 0777 that mkdir asks for becomes 0775 on each level.
  testkit::ScopedUmask mask(002);
  ASSERT_TRUE(CreateDirectoryTree(tmp / "x/y/z"));
  for (const char* level : {"x", "x/y", "x/y/z"}) {
    EXPECT_TRUE(DirectoryExists(tmp / level)) << level;
    EXPECT_EQ(FileMode(tmp / level), 0775u) << level;
  }
  ASSERT_TRUE(CreateDirectoryTree(tmp / "x/other/"));
  EXPECT_TRUE(DirectoryExists(tmp / "x/other"));
  // Existing paths need nothing.
  EXPECT_TRUE(CreateDirectoryTree(tmp / "x/y"));
  EXPECT_TRUE(CreateDirectoryTree("/"));
  // AddSlash turns the empty path into "/", which already exists.
  EXPECT_TRUE(CreateDirectoryTree(""));
}

TEST(CreateDirectoryTreeTest, RelativePathsGrowFromTheWorkingDirectory) {
  TempDir tmp;
  // The working directory belongs to the whole process, so it is restored right after the call,
  // before any check can stop the test.
  const std::string previous = std::filesystem::current_path();
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  const bool created = CreateDirectoryTree("a/b");
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(DirectoryExists(tmp / "a/b"));
}

TEST(CreateDirectoryTreeTest, PathEndingInBackslashCreatesItsLastLevel) {
  TempDir tmp;
  // AddSlash keeps the trailing backslash, so the walk makes "top/" and then a last level whose
  // name ends in a backslash.
  EXPECT_TRUE(CreateDirectoryTree(tmp / "top/last\\"));
  EXPECT_TRUE(DirectoryExists(tmp / "top/last\\"));
}

TEST(CreateDirectoryTreeTest, PlainFileInThePathFails) {
  TempDir tmp;
  WriteFile(tmp / "x", "data");
  EXPECT_FALSE(CreateDirectoryTree(tmp / "x/y/z"));
  // The last level is the plain file itself: mkdir answers EEXIST, and the recheck finds no
  // directory there.
  EXPECT_FALSE(CreateDirectoryTree(tmp / "x"));
  EXPECT_EQ(ReadFile(tmp / "x"), "data");

  // Levels made before the failing one stay.
  EXPECT_FALSE(CreateDirectoryTree(tmp / "new/../x/y"));
  // The prefixes of "new/../x/y/" run as follows: "new/" is created, "new/../" exists, and
  // "new/../x/" is the file, where the walk fails, so "new" remains.
  EXPECT_TRUE(DirectoryExists(tmp / "new"));
}

TEST(CreateDirectoryTreeTest, DirectoryWithoutWriteAccessFails) {
  TempDir tmp;  // root's, not writable by the unprivileged user
  // In the child, mkdir of the first missing level fails, so nothing is made.
  EXPECT_EQ(AsNobody([&] { return CreateDirectoryTree(tmp / "x/y") ? 0 : 1; }), 1);
  EXPECT_FALSE(Exists(tmp / "x"));
}

TEST(CopyFileTest, CopiesEveryByteOfFilesOfAnySize) {
  TempDir tmp;
  testkit::ScopedUmask mask(002);
  // The sizes sit around the 32768-byte transfer buffer: empty, one byte, one short, exact, one
  // over, and three chunks plus five bytes.
  for (std::size_t size : {0u, 1u, 32767u, 32768u, 32769u, 3u * 32768u + 5u}) {
    const std::string content = Bytes(size);
    WriteFile(tmp / "source", content, 0600);
    ::unlink((tmp / "copy").c_str());
    ASSERT_EQ(CopyFile(tmp / "source", tmp / "copy").Error, 0) << size;
    EXPECT_EQ(ReadFile(tmp / "copy"), content) << size;
    // The copy does not take the source's 0600; under umask 002 it gets 0664.
    EXPECT_EQ(FileMode(tmp / "copy"), 0664u) << size;
  }
}

TEST(CopyFileTest, ReplacesALongerDestinationCompletelyAndKeepsItsMode) {
  TempDir tmp;
  WriteFile(tmp / "source", "short");
  // The new content is five bytes against the old 100000, so any leftover tail of the old file
  // would show in the read.
  WriteFile(tmp / "copy", Bytes(100000), 0600);
  ASSERT_EQ(CopyFile(tmp / "source", tmp / "copy", {.KeepTime = true}).Error, 0);
  EXPECT_EQ(ReadFile(tmp / "copy"), "short");
  EXPECT_EQ(FileMode(tmp / "copy"), 0600u);
}

// The destination's name gets the copy; what a link there pointed to is left alone.
TEST(CopyFileTest, ALinkAtTheDestinationIsReplacedNotFollowed) {
  TempDir tmp;
  WriteFile(tmp / "source", "copied");
  WriteFile(tmp / "elsewhere", "not to be touched", 0600);
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "copy").c_str()), 0);
  ASSERT_EQ(CopyFile(tmp / "source", tmp / "copy").Error, 0);
  struct stat st {};
  // lstat checks the name itself, which must now be a regular file and no longer the link.
  ASSERT_EQ(::lstat((tmp / "copy").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(tmp / "copy"), "copied");
  EXPECT_EQ(ReadFile(tmp / "elsewhere"), "not to be touched");
  EXPECT_EQ(FileMode(tmp / "elsewhere"), 0600u);
}

TEST(CopyFileTest, KeepTimeGivesTheCopyTheExactModificationTime) {
  TempDir tmp;
  WriteFile(tmp / "source", "dated");
  // An odd second with nanoseconds, a time before 1980 and one after 2107.
  for (timespec time :
       {timespec{1000000001, 123456789}, timespec{100, 5}, timespec{5000000000, 999999999}}) {
    SetModificationTime(tmp / "source", time);
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    ASSERT_EQ(CopyFile(tmp / "source", tmp / "copy", {.KeepTime = true}).Error, 0);
    const struct stat copy = StatOf(tmp / "copy");
    EXPECT_TRUE(SameTime(copy.st_mtim, time)) << copy.st_mtim.tv_sec << "." << copy.st_mtim.tv_nsec;
    // KeepTime still stamps the access time with the present, so it must not be older than one
    // second before the copy.
    EXPECT_GE(copy.st_atim.tv_sec, std::chrono::system_clock::to_time_t(before));
  }

  // Without keepTime the copy is dated now.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(CopyFile(tmp / "source", tmp / "fresh").Error, 0);
  const std::time_t fresh = StatOf(tmp / "fresh").st_mtim.tv_sec;
  EXPECT_GE(fresh, before - 1);
  EXPECT_LE(fresh, std::time(nullptr) + 1);
}

TEST(CopyFileTest, SourceThatIsTheDestinationStaysIntact) {
  TempDir tmp;
  const std::string content = Bytes(50000);
  WriteFile(tmp / "file", content);
  const ino_t inode = StatOf(tmp / "file").st_ino;
  ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::link((tmp / "file").c_str(), (tmp / "hardlink").c_str()), 0);

  // The same inode is reached by its own name, through "..", and through a hard link; each is
  // refused, and the unchanged inode shows the file was not replaced.
  for (const std::string& other : {tmp / "file", tmp / "dir/../file", tmp / "hardlink"}) {
    EXPECT_NE(CopyFile(tmp / "file", other, {.KeepTime = true}).Error, 0) << other;
    EXPECT_EQ(ReadFile(tmp / "file"), content) << other;
    EXPECT_EQ(StatOf(tmp / "file").st_ino, inode) << other;
  }
  // A link to the source is another name: it gets a copy, and the source stays.
  ASSERT_EQ(::symlink((tmp / "file").c_str(), (tmp / "symlink").c_str()), 0);
  // The link is replaced rather than followed, so "symlink" becomes a regular file with its own
  // inode and the copied bytes.
  EXPECT_EQ(CopyFile(tmp / "file", tmp / "symlink", {.KeepTime = true}).Error, 0);
  EXPECT_EQ(ReadFile(tmp / "file"), content);
  EXPECT_EQ(StatOf(tmp / "file").st_ino, inode);
  EXPECT_NE(StatOf(tmp / "symlink").st_ino, inode);
  EXPECT_EQ(ReadFile(tmp / "symlink"), content);
  // The directory listing shows that no attempt left a temporary name behind.
  EXPECT_EQ(testkit::ListFiles(tmp.path()),
            (std::vector<std::string>{"file", "hardlink", "symlink"}));
}

TEST(CopyFileTest, FailuresLeaveTheDestinationAlone) {
  TempDir tmp;
  WriteFile(tmp / "source", "data");
  WriteFile(tmp / "existing", "keep me");
  ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);

  EXPECT_EQ(CopyFile(tmp / "absent", tmp / "copy").Error, ENOENT);
  EXPECT_FALSE(Exists(tmp / "copy"));

  EXPECT_NE(CopyFile(tmp / "absent", tmp / "existing", {.KeepTime = true}).Error, 0);
  EXPECT_EQ(ReadFile(tmp / "existing"), "keep me");

  // A directory source opens read-only but is refused with EISDIR before any destination is begun.
  EXPECT_NE(CopyFile(tmp / "dir", tmp / "copy").Error, 0);
  EXPECT_FALSE(Exists(tmp / "copy"));

  // The missing parent makes the replacement fail to begin.
  EXPECT_EQ(CopyFile(tmp / "source", tmp / "nodir/copy").Error, ENOENT);

  EXPECT_NE(CopyFile(tmp / "source", tmp / "dir").Error, 0);

  // Cut at the zero byte the name would be "source".
  EXPECT_NE(CopyFile(tmp / "source\0x"s, tmp / "copy").Error, 0);
  // Passable rejects the name before any open, so nothing is created.
  EXPECT_FALSE(Exists(tmp / "copy"));
}

TEST(CopyFileTest, ClosesBothFilesOnEveryPath) {
  TempDir tmp;
  WriteFile(tmp / "source", Bytes(70000));
  // The failing calls below each stop at a different step: the open, the begin, the self check and
  // the directory check.
  const int before = OpenDescriptors();
  EXPECT_EQ(CopyFile(tmp / "source", tmp / "copy", {.KeepTime = true}).Error, 0);
  EXPECT_NE(CopyFile(tmp / "absent", tmp / "copy", {.KeepTime = true}).Error, 0);
  EXPECT_NE(CopyFile(tmp / "source", tmp / "nodir/copy", {.KeepTime = true}).Error, 0);
  EXPECT_NE(CopyFile(tmp / "source", tmp / "source", {.KeepTime = true}).Error, 0);
  EXPECT_NE(CopyFile(tmp.path(), tmp / "copy", {.KeepTime = true}).Error, 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

// A copy that fails half way, as on a full disk, leaves the destination as it was: absent, or
// with its old bytes, and nothing beside it.
TEST(CopyFileTest, ShortTransferFailsAndLeavesTheDestinationAsItWas) {
  TempDir tmp;
  WriteFile(tmp / "source", Bytes(100000));
  WriteFile(tmp / "existing", "old", 0640);
  for (const std::string& destination : {tmp / "copy", tmp / "existing"}) {
    SCOPED_TRACE(destination);
    // The size limit and the ignored signal apply only inside the child. With SIGXFSZ ignored, a
    // write past the limit fails with EFBIG and does not end the process.
    const int status = testkit::InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      // A 40000-byte limit lets the first 32768-byte chunk through and stops the second part of
      // the way, so the failure comes in the middle of the transfer.
      rlimit limit{40000, 40000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      return Outcome(CopyFile(tmp / "source", destination, {.KeepTime = true}));
    });
    // EFBIG is below 250, so Outcome passes it through unchanged.
    EXPECT_EQ(status, EFBIG);
    EXPECT_FALSE(Exists(tmp / "copy"));
    EXPECT_EQ(ReadFile(tmp / "existing"), "old");
    EXPECT_EQ(FileMode(tmp / "existing"), 0640u);
    EXPECT_EQ(testkit::ListFiles(tmp.path()), (std::vector<std::string>{"existing", "source"}));
  }
}

TEST(CopyFileTest, UnprivilegedUserCopiesAReadOnlySource) {
  TempDir tmp;
  WriteFile(tmp / "readonly", "public", 0444);
  WriteFile(tmp / "private", "secret", 0600);
  ASSERT_EQ(::mkdir((tmp / "open").c_str(), 0777), 0);
  // The chmod comes after mkdir, because the umask may have cleared the bits that let others
  // write.
  ASSERT_EQ(::chmod((tmp / "open").c_str(), 0777), 0);

  EXPECT_EQ(AsNobody([&] {
              // The source is opened read-only, so a 0444 file copies without write access to it.
              return Outcome(CopyFile(tmp / "readonly", tmp / "open/a", {.KeepTime = true}));
            }),
            0);
  EXPECT_EQ(ReadFile(tmp / "open/a"), "public");

  EXPECT_EQ(AsNobody([&] {
              // Opening the 0600 source fails with EACCES before any destination is begun.
              return Outcome(CopyFile(tmp / "private", tmp / "open/b", {.KeepTime = true}));
            }),
            EACCES);
  EXPECT_FALSE(Exists(tmp / "open/b"));

  // The temporary directory is not writable by this user, so the replacement cannot be created in
  // it.
  EXPECT_EQ(
      AsNobody([&] { return Outcome(CopyFile(tmp / "readonly", tmp / "c", {.KeepTime = true})); }),
      EACCES);
  EXPECT_FALSE(Exists(tmp / "c"));
}

TEST(MoveFileTest, RenamesWithinAFileSystem) {
  TempDir tmp;
  WriteFile(tmp / "source", "moved", 0750);
  WriteFile(tmp / "destination", "old and longer");
  // An unchanged inode afterwards shows that the rename path was taken and not copy and erase.
  const ino_t inode = StatOf(tmp / "source").st_ino;
  EXPECT_EQ(MoveFile(tmp / "source", tmp / "destination"), 0);
  EXPECT_EQ(ReadFile(tmp / "destination"), "moved");
  EXPECT_FALSE(Exists(tmp / "source"));
  // The same file under its new name, not a copy.
  EXPECT_EQ(StatOf(tmp / "destination").st_ino, inode);
  EXPECT_EQ(FileMode(tmp / "destination"), 0750u);
}

TEST(MoveFileTest, CopiesWithTheTimeAndErasesAcrossFileSystems) {
  TempDir tmp;
  ShmDir shm;
  if (!OnDifferentFileSystems(tmp.path(), shm.path())) {
    GTEST_SKIP() << "no second file system beside " << tmp.path();
  }
  const std::string content = Bytes(40000);
  WriteFile(tmp / "source", content);
  const timespec time{1000000001, 987654321};
  SetModificationTime(tmp / "source", time);

  // rename fails across devices, so MoveFile copies with KeepTime and then erases the source.
  EXPECT_EQ(MoveFile(tmp / "source", shm / "destination"), 0);
  EXPECT_EQ(ReadFile(shm / "destination"), content);
  EXPECT_TRUE(SameTime(StatOf(shm / "destination").st_mtim, time));
  EXPECT_FALSE(Exists(tmp / "source"));

  // A failed copy keeps the source and reports why.
  WriteFile(tmp / "source", content);
  // The copy's ENOENT is what MoveFile returns, and EraseFile is never reached.
  EXPECT_EQ(MoveFile(tmp / "source", shm / "nodir/destination"), ENOENT);
  EXPECT_EQ(ReadFile(tmp / "source"), content);
}

TEST(MoveFileTest, SourceThatCannotBeErasedStaysWhileTheMoveSucceeds) {
  TempDir tmp;  // not writable by the unprivileged user, so its files cannot be deleted
  ShmDir shm;
  if (!OnDifferentFileSystems(tmp.path(), shm.path())) {
    GTEST_SKIP() << "no second file system beside " << tmp.path();
  }
  WriteFile(tmp / "source", "stays", 0644);
  ASSERT_EQ(::chmod(shm.path().c_str(), 0777), 0);
  // EraseFile fails in the unwritable directory, but MoveFile ignores its answer and still returns
  // 0.
  EXPECT_EQ(AsNobody([&] { return MoveFile(tmp / "source", shm / "destination"); }), 0);
  EXPECT_EQ(ReadFile(shm / "destination"), "stays");
  EXPECT_EQ(ReadFile(tmp / "source"), "stays");
}

TEST(MoveFileTest, AbsentSourceChangesNothing) {
  TempDir tmp;
  WriteFile(tmp / "destination", "in place");
  // The rename fails, and then the copy cannot open the source, so the destination is never begun.
  EXPECT_NE(MoveFile(tmp / "absent", tmp / "destination"), 0);
  EXPECT_EQ(ReadFile(tmp / "destination"), "in place");
  EXPECT_NE(MoveFile(tmp / "absent", tmp / "new"), 0);
  EXPECT_FALSE(Exists(tmp / "new"));
}

TEST(RenameFileTest, ReplacesTheDestinationOrLeavesBothAlone) {
  TempDir tmp;
  WriteFile(tmp / "source", "new");
  WriteFile(tmp / "destination", "old");
  EXPECT_EQ(RenameFile(tmp / "source", tmp / "destination"), 0);
  EXPECT_EQ(ReadFile(tmp / "destination"), "new");
  EXPECT_FALSE(Exists(tmp / "source"));

  EXPECT_EQ(RenameFile(tmp / "absent", tmp / "destination"), ENOENT);
  EXPECT_EQ(ReadFile(tmp / "destination"), "new");
  EXPECT_EQ(RenameFile(tmp / "destination", tmp / "nodir/file"), ENOENT);
  EXPECT_EQ(ReadFile(tmp / "destination"), "new");

  ShmDir shm;
  if (OnDifferentFileSystems(tmp.path(), shm.path())) {
    // Across devices, rename fails outright and changes neither side.
    EXPECT_EQ(RenameFile(tmp / "destination", shm / "file"), EXDEV);
    EXPECT_TRUE(Exists(tmp / "destination"));
    EXPECT_FALSE(Exists(shm / "file"));
  }
}

TEST(EraseFileTest, DeletesFilesAndReportsFailures) {
  TempDir tmp;
  WriteFile(tmp / "file", "x");
  ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);

  EXPECT_EQ(EraseFile(tmp / "file"), 0);
  EXPECT_FALSE(Exists(tmp / "file"));

  EXPECT_EQ(EraseFile(tmp / "file"), ENOENT);
  // unlink refuses a directory; the errno it gives is not fixed, so only a non-zero result is
  // checked.
  EXPECT_NE(EraseFile(tmp / "dir"), 0);
  EXPECT_TRUE(DirectoryExists(tmp / "dir"));

  WriteFile(tmp / "kept", "x");
  // The zero byte is caught before unlink, so "kept", the name the path would be cut to, survives.
  EXPECT_NE(EraseFile(tmp / "kept\0tail"s), 0);
  EXPECT_TRUE(Exists(tmp / "kept"));
}

}  // namespace
}  // namespace tavrix
