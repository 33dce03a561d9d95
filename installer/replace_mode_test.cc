#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/fd.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using testkit::ArchiveBuilder;
using testkit::ReadFile;
using testkit::TempDir;
using testpkg::RunInstaller;

std::string Replacing(const std::string& path) {
  std::string shown = path.size() <= 62 ? path + std::string(62 - path.size(), ' ')
                                        : ".." + path.substr(path.size() - 60);
  return "Replacing: " + shown + "OK\n";
}

// An installation whose tavrix.dat names its data directory.
struct Installation {
  explicit Installation(const TempDir& dir, const std::string& dataDir) : root(dir / "bbs/") {
    testpkg::MakeInstallation(root, dataDir);
    testkit::WriteFile(root + "bbs.cfg", "operator's settings");
  }
  std::string root;
};

// The nine programs go to the root and prompts.dat to the data directory that tavrix.dat
// names, even outside the root; nothing else is touched.
TEST(ReplaceMode, RefreshesProgramsAndPrompts) {
  TempDir dir;
  ::mkdir((dir / "data").c_str(), 0755);
  Installation bbs(dir, dir / "data/");
  ArchiveBuilder archive = testpkg::FullPackage();
  archive.Add("TXD", "DOCS", "upper case is not a program");
  testpkg::WritePackage(dir, archive);

  for (std::string arg : {dir / "bbs", dir / "bbs/"}) {
    SCOPED_TRACE(arg);
    auto run = RunInstaller(dir.path(), {"replace", arg});
    std::string expected = "\nSearching \"" + bbs.root + "\" for files to replace...\n\n";
    for (const std::string& name : testpkg::ProgramNames()) expected += Replacing(bbs.root + name);
    expected += Replacing(dir / "data/prompts.dat");
    expected += "\nOperations complete\n\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.exitCode, 0);
  }
  EXPECT_EQ(ReadFile(bbs.root + "txd"), "#!/bin/sh\necho txd\n");
  EXPECT_EQ(testkit::FileMode(bbs.root + "txd"), 0755u);
  EXPECT_EQ(ReadFile(dir / "data/prompts.dat"), "prompts v2");
  EXPECT_EQ(ReadFile(bbs.root + "bbs.cfg"), "operator's settings");
  EXPECT_FALSE(testkit::Exists(bbs.root + "TXD"));
  EXPECT_FALSE(testkit::Exists(bbs.root + "theme.ini"));
}

std::string Header(const std::string& root) {
  return "\nSearching \"" + root + "\" for files to replace...\n\n";
}

constexpr char kNothingReplaced[] = "Nothing was replaced: the installation is as it was\n";
constexpr char kEnding[] = "\nOperations complete\n\n";

// New programs with an old prompts.dat would not work together: without a data directory for
// it, nothing is written (in particular not into the current directory).
TEST(ReplaceMode, WithoutADataDirectoryNothingIsWritten) {
  TempDir dir;
  Installation bbs(dir, dir / "gone/");
  testpkg::WritePackage(dir, ArchiveBuilder()
                                 .Add("tvedit", "ROOT", "editor", true)
                                 .Add("prompts.dat", "DATA", "new prompts"));
  const testkit::Tree before = testkit::Snapshot(dir.path());
  auto run = RunInstaller(dir.path(), {"replace", bbs.root});
  EXPECT_EQ(run.out, Header(bbs.root) + kEnding);
  EXPECT_EQ(run.err,
            "Data directory not found; prompts.dat not replaced\n" + std::string(kNothingReplaced));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(testkit::Snapshot(dir.path()), before);

  // A FIFO in place of tavrix.dat names no data directory either, and does not stall the run.
  ::unlink((bbs.root + "tavrix.dat").c_str());
  ASSERT_EQ(::mkfifo((bbs.root + "tavrix.dat").c_str(), 0666), 0);
  testkit::RunOptions options;
  options.argv = {testkit::InstallProgram(), "replace", bbs.root};
  options.cwd = dir.path();
  options.timeoutSeconds = 10;
  auto fifo = testkit::Run(options);
  EXPECT_EQ(fifo.out, run.out);
  EXPECT_EQ(fifo.err, run.err);
  EXPECT_EQ(fifo.exitCode, 1);

  // A package without prompts.dat needs no data directory.
  testpkg::WritePackage(dir, ArchiveBuilder().Add("tvedit", "ROOT", "editor", true));
  auto programs = RunInstaller(dir.path(), {"replace", bbs.root});
  EXPECT_EQ(programs.out,
            Header(bbs.root) + Replacing(bbs.root + "tvedit") + "\nOperations complete\n\n");
  EXPECT_EQ(programs.exitCode, 0);
}

// While one run holds the installation, a second touches nothing.
TEST(ReplaceMode, ASecondRunWaitsForNone) {
  TempDir dir;
  ::mkdir((dir / "data").c_str(), 0755);
  Installation bbs(dir, dir / "data/");
  testpkg::WritePackage(dir, testpkg::FullPackage());
  const testkit::Tree before = testkit::Snapshot(dir.path());
  {
    UniqueFd held(::open(bbs.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    auto run = RunInstaller(dir.path(), {"replace", dir / "bbs"});
    EXPECT_EQ(run.out, Header(bbs.root));
    EXPECT_EQ(run.err, "Another installation is working on " + bbs.root + "\n" + kNothingReplaced);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
  EXPECT_EQ(RunInstaller(dir.path(), {"replace", bbs.root}).exitCode, 0);
}

// The id of a process that has ended.
std::string DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return std::to_string(child);
}

// The hidden files that a killed run leaves beside the ten names go, each with its line; only
// names of exactly that form, never a directory, and a link itself rather than what it names.
// A hidden file of a process that still runs is its file in progress, and stays.
TEST(ReplaceMode, RemovesLeftoversOfAKilledRun) {
  TempDir dir;
  ::mkdir((dir / "data").c_str(), 0755);
  Installation bbs(dir, dir / "data/");
  testpkg::WritePackage(dir, testpkg::FullPackage());
  const std::string dead = DeadProcess();
  const std::string running = std::to_string(::getpid());
  testkit::WriteFile(dir / "secret", "not to be touched");
  testkit::WriteFile(bbs.root + ".txd." + dead + "-1.tmp", "half old");
  testkit::WriteFile(bbs.root + ".tvedit." + dead + "-3.tmp", "half new");
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (bbs.root + ".tavrix." + dead + "-9.tmp").c_str()),
            0);
  testkit::WriteFile(dir / "data/.prompts.dat." + dead + "-2.tmp", "prompts");
  // Not of the form, not the program's, or a running process's: they stay.
  const std::vector<std::string> kept = {".txd.tmp", ".txd.1-2.tmp.keep", ".bbs.cfg.1-2.tmp",
                                         ".prompts.dat.1-2.tmp", ".txd." + running + "-7.tmp"};
  for (const std::string& name : kept) testkit::WriteFile(bbs.root + name, "kept");
  testkit::WriteFile(dir / "data/.prompts.dat." + running + "-8.tmp", "kept");
  ASSERT_EQ(::mkdir((bbs.root + ".tvtool." + dead + "-1.tmp").c_str(), 0755), 0);

  auto run = RunInstaller(dir.path(), {"replace", bbs.root});
  std::string expected = Header(bbs.root);
  for (std::string name :
       {".tavrix." + dead + "-9.tmp", ".tvedit." + dead + "-3.tmp", ".txd." + dead + "-1.tmp"}) {
    expected += "Removed leftover file: " + bbs.root + name + "\n";
  }
  expected += "Removed leftover file: " + dir / "data/.prompts.dat." + dead + "-2.tmp" + "\n";
  for (const std::string& name : testpkg::ProgramNames()) expected += Replacing(bbs.root + name);
  expected += Replacing(dir / "data/prompts.dat") + "\nOperations complete\n\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "secret"), "not to be touched");
  for (const std::string& name : kept) EXPECT_EQ(ReadFile(bbs.root + name), "kept") << name;
  struct stat st {};
  EXPECT_EQ(::lstat((bbs.root + ".tvtool." + dead + "-1.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(testkit::ListFiles(dir / "data"),
            (std::vector<std::string>{".prompts.dat." + running + "-8.tmp", "prompts.dat"}));
}

// Programs get 0777 less the umask, never more; a program that replaces a file keeps its owner
// and group.
TEST(ReplaceMode, ProgramsGetTheirModeLessTheUmask) {
  for (mode_t mask : {022, 002, 077}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    ::mkdir((dir / "data").c_str(), 0755);
    Installation bbs(dir, dir / "data/");
    ASSERT_EQ(::chown((bbs.root + "txd").c_str(), testkit::kNobody, 4242), 0);
    testpkg::WritePackage(dir, testpkg::FullPackage());
    for (std::string mode : {"replace", "extract", "auto"}) {
      testkit::RunOptions options;
      options.argv = {testkit::InstallProgram(), mode, bbs.root};
      if (mode == "extract") options.argv.insert(options.argv.begin() + 2, "tvedit");
      if (mode == "auto") options.argv = {testkit::InstallProgram(), mode, dir / "fresh"};
      options.cwd = dir.path();
      options.umask = mask;
      EXPECT_EQ(testkit::Run(options).exitCode, 0) << mode;
    }
    for (std::string path : {bbs.root + "txd", bbs.root + "tvedit", dir / "fresh/tvedit"}) {
      SCOPED_TRACE(path);
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0777u & ~mask);
    }
    struct stat txd {};
    ASSERT_EQ(::lstat((bbs.root + "txd").c_str(), &txd), 0);
    EXPECT_EQ(txd.st_uid, testkit::kNobody);
    EXPECT_EQ(txd.st_gid, 4242u);
  }
}

// Each name gets a new file; nothing that stood there is opened or followed. A link's target
// and another hard link keep their bytes, a FIFO does not stall the run, and an existing file's
// owner and group stay, with its mode unless the entry is a program.
TEST(ReplaceMode, ReplacesNamesWithoutFollowingThem) {
  TempDir dir;
  ::mkdir((dir / "data").c_str(), 0755);
  ::mkdir((dir / "elsewhere").c_str(), 0700);
  Installation bbs(dir, dir / "data/");
  testpkg::WritePackage(dir, testpkg::FullPackage());
  const std::string secret = dir / "elsewhere/secret";
  testkit::WriteFile(secret, "not to be touched", 0600);
  ::unlink((bbs.root + "txd").c_str());
  ASSERT_EQ(::symlink(secret.c_str(), (bbs.root + "txd").c_str()), 0);
  ASSERT_EQ(::mkfifo((bbs.root + "tvtool").c_str(), 0666), 0);
  testkit::WriteFile(bbs.root + "tavrix", "old tavrix", 0755);
  ASSERT_EQ(::link((bbs.root + "tavrix").c_str(), (dir / "elsewhere/tavrix.old").c_str()), 0);
  constexpr gid_t kGroup = 4242;
  testkit::WriteFile(bbs.root + "linemon", "old linemon", 0700);
  ASSERT_EQ(::chown((bbs.root + "linemon").c_str(), testkit::kNobody, kGroup), 0);
  testkit::WriteFile(dir / "data/prompts.dat", "old prompts", 0640);
  ASSERT_EQ(::chown((dir / "data/prompts.dat").c_str(), testkit::kNobody, kGroup), 0);

  auto run = RunInstaller(dir.path(), {"replace", bbs.root});
  std::string expected = "\nSearching \"" + bbs.root + "\" for files to replace...\n\n";
  for (const std::string& name : testpkg::ProgramNames()) expected += Replacing(bbs.root + name);
  expected += Replacing(dir / "data/prompts.dat") + "\nOperations complete\n\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exitCode, 0);

  for (const std::string& name : testpkg::ProgramNames()) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::lstat((bbs.root + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadFile(bbs.root + name), "#!/bin/sh\necho " + name + "\n");
    EXPECT_EQ(st.st_uid, name == "linemon" ? testkit::kNobody : 0u);
    EXPECT_EQ(st.st_gid, name == "linemon" ? kGroup : 0u);
  }
  struct stat prompts {};
  ASSERT_EQ(::lstat((dir / "data/prompts.dat").c_str(), &prompts), 0);
  EXPECT_EQ(ReadFile(dir / "data/prompts.dat"), "prompts v2");
  EXPECT_EQ(prompts.st_mode & 07777, 0640u);
  EXPECT_EQ(prompts.st_uid, testkit::kNobody);
  EXPECT_EQ(prompts.st_gid, kGroup);

  EXPECT_EQ(ReadFile(secret), "not to be touched");
  EXPECT_EQ(testkit::FileMode(secret), 0600u);
  EXPECT_EQ(ReadFile(dir / "elsewhere/tavrix.old"), "old tavrix");
  EXPECT_EQ(testkit::FileMode(dir / "elsewhere/tavrix.old"), 0755u);
  // Nothing else is left in the installation, and nothing beside what was there.
  std::vector<std::string> files = {"bbs.cfg", "tavrix.dat"};
  files.insert(files.end(), testpkg::ProgramNames().begin(), testpkg::ProgramNames().end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(testkit::ListFiles(bbs.root), files);
  EXPECT_EQ(testkit::ListFiles(dir / "data"), std::vector<std::string>{"prompts.dat"});
  EXPECT_EQ(testkit::ListFiles(dir / "elsewhere"),
            (std::vector<std::string>{"secret", "tavrix.old"}));
}

// A program that is running is replaced: its name gets the new file, and the running process
// goes on with its old copy.
TEST(ReplaceMode, ReplacesARunningProgram) {
  const std::string program = testkit::ReadFile("/bin/sleep");
  if (program.empty()) GTEST_SKIP() << "no /bin/sleep to run";
  TempDir dir;
  Installation bbs(dir, "");
  testkit::WriteFile(bbs.root + "txd", program, 0755);
  testpkg::WritePackage(dir, ArchiveBuilder().Add("txd", "ROOT", "#!/bin/sh\necho new\n", true));

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string path = bbs.root + "txd";
    ::execl(path.c_str(), "txd", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Running once its image is the copy in the installation.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  auto image = [&] {
    std::error_code ec;
    return std::filesystem::read_symlink(exe, ec).string();
  };
  for (int i = 0; i < 1000 && image() != bbs.root + "txd"; ++i) ::usleep(2000);
  ASSERT_EQ(image(), bbs.root + "txd");

  auto run = RunInstaller(dir.path(), {"replace", bbs.root});
  EXPECT_EQ(run.out, "\nSearching \"" + bbs.root + "\" for files to replace...\n\n" +
                         Replacing(bbs.root + "txd") + "\nOperations complete\n\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(bbs.root + "txd"), "#!/bin/sh\necho new\n");

  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the running program ended";
  EXPECT_EQ(ReadFile(exe), program);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

// Every failure after the first line ends with the line that says nothing was replaced.
TEST(ReplaceMode, EveryFailureEndsWithNothingReplaced) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  testkit::WriteFile(dir / "file", "a plain file");
  Installation bbs(dir, "");
  std::string damaged = ArchiveBuilder().Add("txd", "ROOT", "new", true).Bytes() + "garbage";
  const struct {
    const char* name;
    std::string root;                    // as typed
    std::string shown;                   // in the first line
    std::optional<std::string> archive;  // nothing: no archive at all
    std::string err;
  } kCases[] = {
      // Backslashes become slashes; such a directory does not exist here.
      {"missing", "c:\\bbs", "c:/bbs/", testpkg::FullPackage().Bytes(),
       "Directory does not exist\n  No such file or directory\n"},
      // An empty argument names no installation; it never becomes "/".
      {"empty", "", "", testpkg::FullPackage().Bytes(),
       "Directory does not exist\n  No such file or directory\n"},
      {"a plain file", dir / "file", dir / "file/", testpkg::FullPackage().Bytes(),
       "Directory does not exist\n  Not a directory\n"},
      {"no archive", bbs.root, bbs.root, std::nullopt,
       "Unable to open install_data.tvx\n  No such file or directory\n"
       "Run install from the directory that holds install_data.tvx\n"},
      {"an archive that is a directory", bbs.root, bbs.root, "",
       "Unable to open install_data.tvx\n  Is a directory\n"},
      // Damage after a whole program is found before anything is replaced: a live
      // installation is never left half old and half new.
      {"damaged", bbs.root, bbs.root, damaged, "Damaged archive: install_data.tvx\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "install_data.tvx");
    if (c.archive && c.archive->empty()) {
      ::mkdir((dir / "install_data.tvx").c_str(), 0755);
    } else if (c.archive) {
      testkit::WriteFile(dir / "install_data.tvx", *c.archive);
    }
    const testkit::Tree before = testkit::Snapshot(dir.path());
    auto run = RunInstaller(dir.path(), {"replace", c.root});
    EXPECT_EQ(run.out, "\nSearching \"" + c.shown + "\" for files to replace...\n\n");
    EXPECT_EQ(run.err, c.err + kNothingReplaced);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace tavrix
