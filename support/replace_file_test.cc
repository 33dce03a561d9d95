#include "support/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <limits.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"

namespace tavrix {
namespace {

using namespace std::string_literals;
using testkit::FileMode;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// Every name in a directory, hidden ones included.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.insert(e->d_name);
      }
    }
    ::closedir(d);
  }
  return names;
}

struct stat LinkStat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Begins a replacement of path and writes bytes into it, without committing.
bool BeginAndWrite(FileReplacement& out, const std::string& path, std::string_view bytes,
                   FileReplacement::Options options = {}) {
  return out.Begin(path, options) == 0 && WriteAll(out.Descriptor(), bytes.data(), bytes.size());
}

TEST(FileReplacementTest, NewNamesAndProgramsGetTheirModesLessTheUmask) {
  struct Case {
    mode_t umask;
    bool executable;
    bool flush;
    mode_t mode;
  } cases[] = {
      {022, false, false, 0644}, {077, false, true, 0600}, {002, false, false, 0664},
      {077, true, false, 0700},  {022, true, true, 0755},  {002, true, false, 0775},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask) + (c.executable ? " executable" : "") +
                 (c.flush ? " flushed" : ""));
    TempDir dir;
    testkit::ScopedUmask mask(c.umask);
    EXPECT_EQ(ReplaceFileContents(dir / "new", "contents", {c.executable, c.flush}), 0);
    EXPECT_EQ(ReadFile(dir / "new"), "contents");
    EXPECT_EQ(FileMode(dir / "new"), c.mode);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"new"});
  }
}

// The name gets a new file, which takes the old one's owner, group and (unless it is to be
// executable) permission bits.
TEST(FileReplacementTest, AnExistingFileKeepsItsOwnerGroupAndMode) {
  constexpr gid_t kOtherGroup = 4242;
  for (bool executable : {false, true}) {
    SCOPED_TRACE(executable ? "executable" : "plain");
    TempDir dir;
    testkit::ScopedUmask mask(022);
    // Set-id bits of the old file never pass to a program.
    WriteFile(dir / "file", "old and longer contents", 0640);
    ASSERT_EQ(::chown((dir / "file").c_str(), testkit::kNobody, kOtherGroup), 0);
    if (executable) {
      ASSERT_EQ(::chmod((dir / "file").c_str(), 06755), 0);
    }
    const struct stat before = LinkStat(dir / "file");
    EXPECT_EQ(ReplaceFileContents(dir / "file", "new", {.Executable = executable}), 0);
    const struct stat after = LinkStat(dir / "file");
    EXPECT_EQ(ReadFile(dir / "file"), "new");
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, testkit::kNobody);
    EXPECT_EQ(after.st_gid, kOtherGroup);
    EXPECT_EQ(after.st_mode & 07777, executable ? 0755u : 0640u);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"file"});
  }
}

// A process that may not give the file its old owner still replaces it, as its own file.
TEST(FileReplacementTest, AnUnprivilegedProcessReplacesAFileItCannotGiveAway) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  WriteFile(dir / "file", "root's", 0666);
  const int status = testkit::InChild([&] { return ReplaceFileContents(dir / "file", "nobody's"); },
                                      testkit::kNobody);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(dir / "file"), "nobody's");
  EXPECT_EQ(LinkStat(dir / "file").st_uid, testkit::kNobody);
  EXPECT_EQ(FileMode(dir / "file"), 0666u);
}

// Whatever else stands at the name is replaced by the file and never opened or followed: what a
// link points to keeps its bytes and mode, and a FIFO does not stall the write.
TEST(FileReplacementTest, LinksFifosSocketsAndDevicesAreReplacedNotFollowed) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&, const std::string& name)> plant;
  } cases[] = {
      {"link to a file",
       [](const TempDir& d, const std::string& name) {
         ASSERT_EQ(::symlink((d / "elsewhere/secret").c_str(), name.c_str()), 0);
       }},
      {"dangling link",
       [](const TempDir& d, const std::string& name) {
         ASSERT_EQ(::symlink((d / "elsewhere/absent").c_str(), name.c_str()), 0);
       }},
      {"link to a directory",
       [](const TempDir& d, const std::string& name) {
         ASSERT_EQ(::symlink((d / "elsewhere").c_str(), name.c_str()), 0);
       }},
      {"FIFO",
       [](const TempDir&, const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }},
      {"socket",
       [](const TempDir&, const std::string& name) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(name.size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
      {"device",
       [](const TempDir&, const std::string& name) {
         ASSERT_EQ(::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0700), 0);
    WriteFile(dir / "elsewhere/secret", "not to be touched", 0600);
    ASSERT_EQ(::mkdir((dir / "bbs").c_str(), 0755), 0);
    c.plant(dir, dir / "bbs/txd");
    if (HasFatalFailure()) return;
    // A write that opened the FIFO would wait for a reader for ever.
    const int status = testkit::InChild([&] {
      ::alarm(10);
      testkit::ScopedUmask mask(022);
      return ReplaceFileContents(dir / "bbs/txd", "program", {.Executable = true});
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(S_ISREG(LinkStat(dir / "bbs/txd").st_mode));
    EXPECT_EQ(ReadFile(dir / "bbs/txd"), "program");
    EXPECT_EQ(FileMode(dir / "bbs/txd"), 0755u);
    EXPECT_EQ(Names(dir / "bbs"), std::set<std::string>{"txd"});
    EXPECT_EQ(Names(dir / "elsewhere"), std::set<std::string>{"secret"});
    EXPECT_EQ(ReadFile(dir / "elsewhere/secret"), "not to be touched");
    EXPECT_EQ(FileMode(dir / "elsewhere/secret"), 0600u);
    EXPECT_EQ(FileMode(dir / "elsewhere"), 0700u);
  }
}

TEST(FileReplacementTest, ADirectoryAtTheNameFailsBeforeAnythingIsMade) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "dir").c_str(), 0750), 0);
  WriteFile(dir / "dir/inside", "kept");
  for (const std::string& path : {dir / "dir", dir / "dir/", dir / "dir/.", dir / "dir/.."}) {
    SCOPED_TRACE(path);
    FileReplacement out;
    EXPECT_EQ(out.Begin(path, {}), EISDIR);
  }
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"dir"});
  EXPECT_EQ(Names(dir / "dir"), std::set<std::string>{"inside"});
  EXPECT_EQ(FileMode(dir / "dir"), 0750u);
  EXPECT_EQ(ReadFile(dir / "dir/inside"), "kept");
}

TEST(FileReplacementTest, AnotherHardLinkKeepsTheOldContent) {
  TempDir dir;
  WriteFile(dir / "file", "old");
  ASSERT_EQ(::link((dir / "file").c_str(), (dir / "other").c_str()), 0);
  EXPECT_EQ(ReplaceFileContents(dir / "file", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "file"), "new");
  EXPECT_EQ(ReadFile(dir / "other"), "old");
  EXPECT_EQ(LinkStat(dir / "other").st_nlink, 1u);
}

// Until the commit the name keeps what it held, and a failure anywhere leaves it so, with no
// new file beside it.
TEST(FileReplacementTest, FailuresLeaveTheNameAsItWas) {
  TempDir dir;
  WriteFile(dir / "file", "old", 0640);
  const struct stat before = LinkStat(dir / "file");
  auto unchanged = [&] {
    const struct stat now = LinkStat(dir / "file");
    EXPECT_EQ(ReadFile(dir / "file"), "old");
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_mode, before.st_mode);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"file"});
  };
  {
    FileReplacement out;
    ASSERT_TRUE(BeginAndWrite(out, dir / "file", "new"));
    EXPECT_EQ(ReadFile(dir / "file"), "old");
    out.Abandon();
    unchanged();
    EXPECT_NE(out.Commit(), 0);
    unchanged();
  }
  {
    FileReplacement out;
    ASSERT_TRUE(BeginAndWrite(out, dir / "file", "new"));
  }  // not committed: abandoned at its end
  unchanged();

  // A write that fails half way, as on a full disk.
  const int status = testkit::InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return ReplaceFileContents(dir / "file", testkit::Pattern(5000));
  });
  EXPECT_EQ(status, EFBIG);
  unchanged();

  EXPECT_EQ(ReplaceFileContents(dir / "absent/file", "x"), ENOENT);
  EXPECT_EQ(ReplaceFileContents(dir / std::string(NAME_MAX + 1, 'n'), "x"), ENAMETOOLONG);
  EXPECT_EQ(ReplaceFileContents(dir / "file\0tail"s, "x"), ENOENT);
  unchanged();
}

// The new file stands beside the target while it is written: hidden, named after the target,
// readable by its owner only when a file's mode is to be set later.
TEST(FileReplacementTest, TheNewFileIsHiddenAndNamedAfterItsTarget) {
  TempDir dir;
  const std::string longName(NAME_MAX, 'l');
  for (const std::string& name : {std::string("txd"), longName}) {
    SCOPED_TRACE(name.size());
    WriteFile(dir / name, "old", 0644);
    FileReplacement out;
    ASSERT_TRUE(BeginAndWrite(out, dir / name, "new"));
    std::set<std::string> names = Names(dir.path());
    ASSERT_EQ(names.erase(name), 1u);
    ASSERT_EQ(names.size(), 1u);
    const std::string temporary = *names.begin();
    EXPECT_TRUE(temporary.starts_with("." + name.substr(0, 200))) << temporary;
    EXPECT_TRUE(temporary.ends_with(".tmp")) << temporary;
    EXPECT_LE(temporary.size(), std::size_t{NAME_MAX});
    struct stat st;
    ASSERT_EQ(::fstat(out.Descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_EQ(ReadFile(dir / name), "new");
    EXPECT_EQ(FileMode(dir / name), 0644u);
    ::unlink((dir / name).c_str());
  }
  EXPECT_TRUE(Names(dir.path()).empty());
}

bool OffersUnnamedFiles(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A free name sees nothing until the file is complete: it is written unnamed, and abandoning it
// leaves nothing to remove.
TEST(FileReplacementTest, AFreeNameGetsAFileThatHadNoNameWhileWritten) {
  TempDir dir;
  if (!OffersUnnamedFiles(dir.path())) GTEST_SKIP() << "no unnamed files on " << dir.path();
  FileReplacement out;
  ASSERT_TRUE(BeginAndWrite(out, dir / "new", "abandoned"));
  EXPECT_TRUE(Names(dir.path()).empty());
  out.Abandon();
  EXPECT_TRUE(Names(dir.path()).empty());

  ASSERT_TRUE(BeginAndWrite(out, dir / "new", "complete"));
  EXPECT_TRUE(Names(dir.path()).empty());
  ASSERT_EQ(out.Commit(), 0);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"new"});
  EXPECT_EQ(ReadFile(dir / "new"), "complete");
}

// What takes a free name while the file is written is replaced like anything else at a name:
// what a link there points to is left alone, a file's owner and mode pass to the new one, and a
// directory fails the file. In a directory that was empty when first opened the name is not
// looked up at Begin; in one that was not, it is looked up and found free. Either way the
// collision is found when the name is taken.
TEST(FileReplacementTest, WhatTakesAFreeNameMeanwhileIsReplaced) {
  enum class Kind { kNothing, kLink, kFile, kDirectory };
  for (bool fresh : {true, false}) {
    for (Kind kind : {Kind::kNothing, Kind::kLink, Kind::kFile, Kind::kDirectory}) {
      SCOPED_TRACE(std::string(fresh ? "fresh " : "") + std::to_string(static_cast<int>(kind)));
      TempDir dir;
      ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
      WriteFile(dir / "elsewhere", "not to be touched", 0600);
      if (!fresh) WriteFile(dir / "d/other", "other");
      FileReplacement out;
      ASSERT_TRUE(BeginAndWrite(out, dir / "d/name", "new"));
      if (kind == Kind::kLink) {
        ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "d/name").c_str()), 0);
      } else if (kind == Kind::kFile) {
        WriteFile(dir / "d/name", "came meanwhile", 0640);
        ASSERT_EQ(::chown((dir / "d/name").c_str(), testkit::kNobody, 4242), 0);
      } else if (kind == Kind::kDirectory) {
        ASSERT_EQ(::mkdir((dir / "d/name").c_str(), 0700), 0);
      }
      if (kind == Kind::kDirectory) {
        EXPECT_EQ(out.Commit(), EISDIR);
        EXPECT_TRUE(S_ISDIR(LinkStat(dir / "d/name").st_mode));
      } else {
        ASSERT_EQ(out.Commit(), 0);
        EXPECT_EQ(out.TookFreeName(), kind == Kind::kNothing);
        const struct stat st = LinkStat(dir / "d/name");
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(dir / "d/name"), "new");
        if (kind == Kind::kFile) {
          EXPECT_EQ(st.st_uid, testkit::kNobody);
          EXPECT_EQ(st.st_gid, 4242u);
          EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
      }
      EXPECT_EQ(ReadFile(dir / "elsewhere"), "not to be touched");
      std::set<std::string> names{"name"};
      if (!fresh) names.insert("other");
      EXPECT_EQ(Names(dir / "d"), names);
    }
  }
}

TEST(FileReplacementTest, HiddenNamesAreRecognisedStrictly) {
  EXPECT_TRUE(IsHiddenNameOf(HiddenName("txd"), "txd"));
  const std::string longName(NAME_MAX, 'x');
  EXPECT_TRUE(IsHiddenNameOf(HiddenName(longName), longName));
  EXPECT_EQ(HiddenName(longName).size(), static_cast<std::size_t>(NAME_MAX));
  // The process id is read from names of the form, whoever's target they name.
  const struct {
    std::string_view entry;
    bool match;
    pid_t process;
  } cases[] = {
      {".txd.12-3.tmp", true, 12},   {".txd.1-1.tmp", true, 1},
      {"txd.12-3.tmp", false, 0},    {".txd.12-3.tmp.x", false, 0},
      {".txd.12.tmp", false, 0},     {".txd.-3.tmp", false, 0},
      {".txd.12-.tmp", false, 0},    {".txd.a2-3.tmp", false, 0},
      {".txdx.12-3.tmp", false, 12}, {".tx.12-3.tmp", false, 12},
      {"..txd.12-3.tmp", false, 12}, {".txd12-3.tmp", false, 0},
      {".txd.tmp", false, 0},        {".tvtool.12-3.tmp", false, 12},
      {".txd..12-3.tmp", false, 12}, {".a.b.4242-17.tmp", false, 4242},
  };
  for (const auto& c : cases) EXPECT_EQ(HiddenNameProcess(c.entry), c.process) << c.entry;
  for (const auto& c : cases) EXPECT_EQ(IsHiddenNameOf(c.entry, "txd"), c.match) << c.entry;
}

// One object writes file after file, into one directory and into others.
TEST(FileReplacementTest, OneObjectWritesManyFiles) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0755), 0);
  WriteFile(dir / "a/2", "old");
  FileReplacement out;
  const std::string paths[] = {dir / "a/1", dir / "a/2", dir / "b/3", dir / "a/4"};
  for (const std::string& path : paths) {
    ASSERT_TRUE(BeginAndWrite(out, path, path)) << path;
    ASSERT_EQ(out.Commit(), 0) << path;
  }
  for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), path);
  EXPECT_EQ(Names(dir / "a"), (std::set<std::string>{"1", "2", "4"}));
  EXPECT_EQ(Names(dir / "b"), std::set<std::string>{"3"});
}

// What a signal handler calls: the file being written goes, the name keeps what it held, and
// once the file has its name there is nothing left to remove.
TEST(FileReplacementTest, PendingTemporaryIsRemovedForASignalHandler) {
  TempDir dir;
  WriteFile(dir / "file", "old");
  {
    FileReplacement out;
    ASSERT_TRUE(BeginAndWrite(out, dir / "file", "new"));
    ASSERT_EQ(Names(dir.path()).size(), 2u);
    RemovePendingTemporary();
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"file"});
    EXPECT_NE(out.Commit(), 0);
    EXPECT_EQ(ReadFile(dir / "file"), "old");
  }
  FileReplacement out;
  ASSERT_TRUE(BeginAndWrite(out, dir / "file", "new"));
  ASSERT_EQ(out.Commit(), 0);
  RemovePendingTemporary();
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"file"});
  EXPECT_EQ(ReadFile(dir / "file"), "new");
}

}  // namespace
}  // namespace tavrix
