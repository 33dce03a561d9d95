#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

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

// A failed entry ends its line on standard output; the failure and its reason go to standard
// error.
constexpr char kEntryFailed[] = "ERROR\n\n\n";
constexpr char kEntryFailure[] = "Error occured extracting file. Disk full or access denied?\n";

std::string Shown(const std::string& path) {
  return path.size() <= 62 ? path + std::string(62 - path.size(), ' ')
                           : ".." + path.substr(path.size() - 60);
}

// The mask ignores ASCII case; every matching entry of every group is written in archive
// order, and the mask line shows the directory with its slash added.
TEST(ExtractMode, WritesMatchingEntries) {
  TempDir dir;
  ArchiveBuilder archive;
  archive.Add("userchat.ans", "TEXT", "first")
      .Add("logon.asc", "TEXT", "logon")
      .Add("USERCHAT2.ASC", "MENUS", "second")
      .Add("userchat.ans", "DOCS", "later copy", true);
  testpkg::WritePackage(dir, archive);
  ::mkdir((dir / "out").c_str(), 0755);

  auto run = RunInstaller(dir.path(), {"extract", "USERCHAT*", dir / "out"});
  const std::string out = dir / "out/";
  EXPECT_EQ(run.out, "\nExtracting Mask: \"USERCHAT*\" to \"" + out + "\"\n\n" +
                         "Extracting: " + Shown(out + "userchat.ans") + "OK\n" +
                         "Extracting: " + Shown(out + "USERCHAT2.ASC") + "OK\n" + "Extracting: " +
                         Shown(out + "userchat.ans") + "OK\n" + "\nOperations complete\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(testkit::ListFiles(out), (std::vector<std::string>{"USERCHAT2.ASC", "userchat.ans"}));
  EXPECT_EQ(ReadFile(out + "userchat.ans"), "later copy");
  EXPECT_EQ(testkit::FileMode(out + "userchat.ans"), 0755u);
  EXPECT_EQ(testkit::FileMode(out + "USERCHAT2.ASC"), 0644u) << "0666 less the umask";
}

TEST(ExtractMode, DestinationIsTheCurrentOneOrAnyNameWrittenInFull) {
  TempDir dir;
  testpkg::WritePackage(dir, ArchiveBuilder().Add("a.txt", "TEXT", "a"));
  // No directory: the current one, which the mask line names.
  auto here = RunInstaller(dir.path(), {"extract", "a.txt"});
  EXPECT_EQ(here.out, "\nExtracting Mask: \"a.txt\" to \"" + dir / "" +
                          "\"\n\nExtracting: " + Shown("a.txt") + "OK\n\nOperations complete\n");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "a");

  // A directory ending in "\" gets no "/": the "\" is an ordinary character of the name.
  auto backslash = RunInstaller(dir.path(), {"extract", "a.txt", "sub\\"});
  EXPECT_EQ(backslash.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "sub\\a.txt"), "a");

  // A long target path is shown by its end but written in full, never cut.
  std::string deep = dir.path();
  while (deep.size() < 300) deep += "/" + std::string(40, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  auto longRun = RunInstaller(dir.path(), {"extract", "a.txt", deep});
  EXPECT_NE(longRun.out.find("Extracting: " + Shown(deep + "/a.txt") + "OK\n"), std::string::npos)
      << longRun.out;
  EXPECT_EQ(ReadFile(deep + "/a.txt"), "a");
}

// A mask that matches nothing is a mistake to report, not a success.
TEST(ExtractMode, NothingMatches) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::mkdir((dir / "x").c_str(), 0755);
  auto run = RunInstaller(dir.path(), {"extract", "*.none", "x"});
  EXPECT_EQ(run.out, "\nExtracting Mask: \"*.none\" to \"x/\"\n");
  EXPECT_EQ(run.err, "No entry matches *.none\n");
  EXPECT_EQ(run.exitCode, 1);
}

// Whatever stands at a target name is replaced by the file, never opened or followed: a link's
// target keeps its bytes and mode, and a FIFO does not stall the run. A directory there fails
// the entry and stays as it was.
TEST(ExtractMode, ReplacesLinksAndFifosAndRefusesDirectories) {
  const struct {
    const char* label;
    bool directory;
  } kCases[] = {{"link", false}, {"FIFO", false}, {"directory", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    testpkg::WritePackage(dir, ArchiveBuilder().Add("txd", "ROOT", "new txd", true));
    ::mkdir((dir / "out").c_str(), 0755);
    ::mkdir((dir / "elsewhere").c_str(), 0700);
    testkit::WriteFile(dir / "elsewhere/secret", "not to be touched", 0600);
    const std::string target = dir / "out/txd";
    if (std::string_view(c.label) == "link") {
      ASSERT_EQ(::symlink((dir / "elsewhere/secret").c_str(), target.c_str()), 0);
    } else if (c.directory) {
      ASSERT_EQ(::mkdir(target.c_str(), 0750), 0);
      testkit::WriteFile(target + "/inside", "kept");
    } else {
      ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
    }

    auto run = RunInstaller(dir.path(), {"extract", "*", dir / "out"});
    EXPECT_EQ(run.out, "\nExtracting Mask: \"*\" to \"" + dir / "out/" +
                           "\"\n\nExtracting: " + Shown(target) +
                           (c.directory ? kEntryFailed : "OK\n") + "\nOperations complete\n");
    EXPECT_EQ(run.err, c.directory ? std::string(kEntryFailure) + "  Is a directory\n" : "");
    EXPECT_EQ(run.exitCode, c.directory ? 1 : 0);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    if (c.directory) {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0750u);
      EXPECT_EQ(testkit::ListFiles(dir / "out"), std::vector<std::string>{"txd/inside"});
      EXPECT_EQ(ReadFile(target + "/inside"), "kept");
    } else {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      EXPECT_EQ(ReadFile(target), "new txd");
      EXPECT_EQ(testkit::ListFiles(dir / "out"), std::vector<std::string>{"txd"});
    }
    EXPECT_EQ(testkit::ListFiles(dir / "elsewhere"), std::vector<std::string>{"secret"});
    EXPECT_EQ(ReadFile(dir / "elsewhere/secret"), "not to be touched");
    EXPECT_EQ(testkit::FileMode(dir / "elsewhere/secret"), 0600u);
  }
}

// Failures are reported and make the exit code 1; a destination that is not a directory is
// refused before any entry is written.
TEST(ExtractMode, MissingArchiveOrNoDirectoryFailsBeforeAnyEntryIsWritten) {
  TempDir dir;
  auto noArchive = RunInstaller(dir.path(), {"extract", "*"});
  EXPECT_EQ(noArchive.out, "");
  EXPECT_EQ(noArchive.err,
            "Unable to open install_data.tvx\n  No such file or directory\n"
            "Run install from the directory that holds install_data.tvx\n");
  EXPECT_EQ(noArchive.exitCode, 1);

  testpkg::WritePackage(dir, ArchiveBuilder().Add("a", "TEXT", "aa").Add("b", "TEXT", "bb"));
  testkit::WriteFile(dir / "file", "a plain file");
  const struct {
    std::string directory;
    std::string reason;
  } kCases[] = {
      {"missing", "No such file or directory"},
      {"missing/deeper", "No such file or directory"},
      {"file", "Not a directory"},
      {"file/x", "Not a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.directory);
    const testkit::Tree before = testkit::Snapshot(dir.path());
    auto run = RunInstaller(dir.path(), {"extract", "*", c.directory});
    EXPECT_EQ(run.out, "\nExtracting Mask: \"*\" to \"" + c.directory + "/\"\n");
    EXPECT_EQ(run.err,
              "Destination directory not found: " + c.directory + "/\n  " + c.reason + "\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
}

// Damage after good entries: the good ones are written, then the damage is reported.
TEST(ExtractMode, DamagedArchive) {
  TempDir dir;
  std::string bytes = ArchiveBuilder().Add("a", "TEXT", "aa").Add("b", "TEXT", "bbbb").Bytes();
  bytes.resize(bytes.size() - 1);  // the last entry's data is cut short
  testkit::WriteFile(dir / "install_data.tvx", bytes);
  auto run = RunInstaller(dir.path(), {"extract", "a"});
  EXPECT_EQ(run.out, "\nExtracting Mask: \"a\" to \"" + dir / "" +
                         "\"\n\nExtracting: " + Shown("a") + "OK\n\nOperations complete\n");
  EXPECT_EQ(run.err, "Damaged archive: install_data.tvx\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "a"), "aa");

  // The cut entry itself fails as damage, not as a full disk, and leaves its name as it was:
  // no file where there was none, the old file's bytes and mode where there was one.
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new name");
    ::mkdir((dir / "out").c_str(), 0755);
    if (existing) testkit::WriteFile(dir / "out/b", "old b", 0640);
    auto cut = RunInstaller(dir.path(), {"extract", "b", "out"});
    EXPECT_EQ(cut.out, "\nExtracting Mask: \"b\" to \"out/\"\n\nExtracting: " + Shown("out/b") +
                           "ERROR\n\nOperations complete\n");
    EXPECT_EQ(cut.err, "Damaged archive: install_data.tvx\n");
    EXPECT_EQ(cut.exitCode, 1);
    if (existing) {
      EXPECT_EQ(ReadFile(dir / "out/b"), "old b");
      EXPECT_EQ(testkit::FileMode(dir / "out/b"), 0640u);
    }
    EXPECT_EQ(testkit::ListFiles(dir / "out"),
              existing ? std::vector<std::string>{"b"} : std::vector<std::string>{});
  }
}

// An entry name that could leave the target directory is never written.
TEST(ExtractMode, UnsafeNamesAreRefused) {
  TempDir dir;
  ::mkdir((dir / "out").c_str(), 0755);
  for (const std::string& name :
       std::vector<std::string>{"../escape", "..", "/etc/x", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    testpkg::WritePackage(dir, ArchiveBuilder().Add(name, "TEXT", "evil"));
    auto run = RunInstaller(dir.path(), {"extract", "*", "out"});
    EXPECT_NE(run.out.find(kEntryFailed), std::string::npos) << run.out;
    // The name, not the system, refused it: there is no reason to add.
    EXPECT_EQ(run.err, kEntryFailure);
    EXPECT_EQ(run.exitCode, 1);
  }
  EXPECT_FALSE(testkit::Exists(dir / "escape"));
  EXPECT_TRUE(testkit::ListFiles(dir / "out").empty());
}

// The archive is only read: a user who may read but not write it can still extract.
TEST(ExtractMode, ReadOnlyArchiveForUnprivilegedUser) {
  TempDir dir;
  testpkg::WritePackage(dir, ArchiveBuilder().Add("a", "TEXT", "aa"));
  ::chmod((dir / "install_data.tvx").c_str(), 0444);
  ::mkdir((dir / "out").c_str(), 0777);
  ::chmod((dir / "out").c_str(), 0777);
  testkit::RunOptions options;
  options.argv = {testkit::InstallProgram(), "extract", "*", "out"};
  options.cwd = dir.path();
  options.dropToUid = testkit::kNobody;
  auto run = testkit::Run(options);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ReadFile(dir / "out/a"), "aa");

  // And a target directory that user may not write gives ERROR, not a success.
  ::chmod((dir / "out").c_str(), 0755);
  ::unlink((dir / "out/a").c_str());
  run = testkit::Run(options);
  EXPECT_NE(run.out.find(kEntryFailed), std::string::npos) << run.out;
  EXPECT_EQ(run.err, std::string(kEntryFailure) + "  Permission denied\n");
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace tavrix
