// A full disk: the installer runs with a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored), so the
// write that passes the limit fails as on a full disk, or on a small tmpfs of its own. Each mode
// must name the failure and end with exit code 1. Extract mode keeps what it wrote before and
// leaves the file that did not fit as it was (no partial file, no new file beside it); replace
// mode leaves every name as it was; the automated installation removes what it made.
#include <sys/statvfs.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"
#include "testkit/test_package.h"

namespace tavrix::fault {
namespace {

using testkit::RunResult;
using testkit::TempDir;

constexpr std::size_t kBigSize = 300000;
constexpr std::size_t kLimit = 100000;
// A failed file's line ends in ERROR on standard output; the failure and the system's reason go
// to standard error.
constexpr char kEntryFailed[] = "\n\n";
constexpr char kEntryFailure[] =
    "Error occured extracting file. Disk full or access denied?\n  File too large\n";

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(pkg.c_str(), 0755);
    // The big program comes second: one file is written before the disk fills, two after.
    testkit::ArchiveBuilder archive;
    archive.Add("txd", "ROOT", kTxd, true)
        .Add("tavrix", "ROOT", big, true)
        .Add("tvedit", "ROOT", "#!/bin/sh\necho tvedit\n", true)
        .Add("prompts.dat", "DATA", "prompts");
    archive.WriteTo(pkg + "/install_data.tvx");
  }

  RunResult Run(std::vector<std::string> args, rlim_t limit) {
    testkit::RunOptions options;
    options.argv = {testkit::InstallProgram()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = pkg;
    options.umask = 022;
    options.fileSizeLimit = limit;
    return testkit::Run(options);
  }

  static constexpr char kTxd[] = "#!/bin/sh\necho txd\n";
  TempDir dir;
  const std::string pkg = dir / "pkg";
  const std::string big = testpkg::FilledBytes(kBigSize);
};

TEST_F(FullDisk, ExtractModeReportsTheFileAndStops) {
  ::mkdir((dir / "out").c_str(), 0755);
  Tree expected = Snapshot(dir.path());
  auto run = Run({"extract", "*", dir / "out"}, kLimit);
  EXPECT_EQ(run.out, "\nExtracting Mask: \"*\" to \"" + dir / "out/" + "\"\n\n" +
                         FileLine("Extracting: ", dir / "out/txd", "OK") +
                         FileLine("Extracting: ", dir / "out/tavrix", "ERROR") + kEntryFailed +
                         "\nOperations complete\n");
  EXPECT_EQ(run.err, kEntryFailure);
  EXPECT_EQ(run.exitCode, 1);
  // Nothing of the file that did not fit stays, and nothing beside it.
  expected["out/txd"] = File(kTxd, 0755);
  EXPECT_EQ(Snapshot(dir.path()), expected);
}

TEST_F(FullDisk, ExtractModeFillsTheDiskExactly) {
  ::mkdir((dir / "out").c_str(), 0755);
  auto run = Run({"extract", "*", dir / "out"}, kBigSize);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  EXPECT_EQ(Snapshot(dir / "out")["tavrix"], File(big, 0755));
}

// The disk fills at each of the ten files in turn: every old file keeps its bytes and its inode,
// no hidden file is left, and the run says that nothing was replaced.
TEST_F(FullDisk, ReplaceModeReplacesNothing) {
  std::vector<std::string> names = testpkg::ProgramNames();
  names.push_back("prompts.dat");
  for (std::size_t full = 0; full < names.size(); ++full) {
    SCOPED_TRACE(names[full]);
    TempDir run;
    const std::string root = run / "bbs/";
    MakeInstallation(root);
    testkit::ArchiveBuilder archive;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool prompts = names[i] == "prompts.dat";
      const std::string path = root + (prompts ? "data/" : "") + names[i];
      testkit::WriteFile(path, "old " + names[i], 0750);
      archive.Add(names[i], prompts ? "DATA" : "ROOT", i == full ? big : "new " + names[i],
                  !prompts);
    }
    WritePackage(pkg, archive);
    const Tree before = Snapshot(run.path());
    std::vector<ino_t> inodes;
    for (const auto& [path, node] : before) inodes.push_back(testkit::Inode(run / path));

    auto result = Run({"replace", root}, kLimit);
    std::string expected = "\nSearching \"" + root + "\" for files to replace...\n\n";
    for (std::size_t i = 0; i <= full; ++i) {
      const std::string path = root + (names[i] == "prompts.dat" ? "data/" : "") + names[i];
      expected += FileLine("Replacing: ", path, i == full ? "ERROR" : "OK");
    }
    expected += std::string(kEntryFailed) + "\nOperations complete\n\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err,
              std::string(kEntryFailure) + "Nothing was replaced: the installation is as it was\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Snapshot(run.path()), before);
    std::vector<ino_t> after;
    for (const auto& [path, node] : before) after.push_back(testkit::Inode(run / path));
    EXPECT_EQ(after, inodes);
  }
}

// The installation that fails removes what it made: the disk is as it was.
TEST_F(FullDisk, AutomatedInstallationRemovesWhatItMade) {
  const std::string root = dir / "bbs/";
  Tree expected = Snapshot(dir.path());
  auto run = Run({"auto", root}, kLimit);
  EXPECT_EQ(run.out, "\nTavrix automated installation\n\nBase directory: " + root +
                         "\n\nExtracting: Root files\n");
  EXPECT_EQ(run.err,
            "Unable to extract file (disk full or access denied?)\n  File too large\n"
            "Removed what this installation had created\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Snapshot(dir.path()), expected);
}

// Every file is checked against the blocks free before anything is written, each counted in
// whole blocks: a package that fits exactly passes, one a byte larger is refused with nothing
// written. A small disk of its own is mounted for it (root only).
TEST_F(FullDisk, FreeSpaceIsCheckedAtTheEdge) {
  testkit::SmallDisk disk(dir / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  constexpr std::size_t kBlock = testkit::SmallDisk::kBlock;
  auto freeBlocks = [&disk] {
    struct statvfs vfs {};
    EXPECT_EQ(::statvfs(disk.path().c_str(), &vfs), 0);
    return static_cast<std::size_t>(vfs.f_bavail);
  };
  for (bool enough : {true, false}) {
    SCOPED_TRACE(enough ? "enough" : "one block short");
    // Replace: the new files must fit beside the old ones: one of a block and a byte (two
    // blocks) and one that fills the rest.
    const std::string root = disk.path() + "/bbs/";
    MakeInstallation(root);
    std::size_t blocks = freeBlocks();
    testkit::ArchiveBuilder programs;
    programs.Add("txd", "ROOT", testkit::Pattern(kBlock + 1), true)
        .Add("tvedit", "ROOT", testkit::Pattern((blocks - 2) * kBlock + (enough ? 0 : 1)), true);
    WritePackage(pkg, programs);
    Tree before = Snapshot(root);
    auto replaced = Run({"replace", root}, RLIM_INFINITY);
    if (enough) {
      EXPECT_EQ(replaced.exitCode, 0) << replaced.out;
      EXPECT_EQ(testkit::ReadFile(root + "txd"), testkit::Pattern(kBlock + 1));
    } else {
      EXPECT_EQ(replaced.out, "\nSearching \"" + root + "\" for files to replace...\n\n");
      EXPECT_EQ(replaced.err,
                "Not enough disk space in " + root + ": " + std::to_string((blocks + 1) * 4) +
                    " KiB needed, " + std::to_string(blocks * 4) +
                    " KiB free\nNothing was replaced: the installation is as it was\n");
      EXPECT_EQ(replaced.exitCode, 1);
      EXPECT_EQ(Snapshot(root), before);
    }
    std::filesystem::remove_all(root);

    // Auto: its entries and the three documents (a block each), before the first directory.
    // The package has no data files, so even a run that fits ends in a failure, which removes
    // what it made.
    blocks = freeBlocks();
    testkit::ArchiveBuilder entry;
    entry.Add("txd", "ROOT", testkit::Pattern((blocks - 3) * kBlock + (enough ? 0 : 1)), true);
    WritePackage(pkg, entry);
    before = Snapshot(disk.path());
    auto installed = Run({"auto", root}, RLIM_INFINITY);
    const std::string head = "\nTavrix automated installation\n\nBase directory: " + root + "\n\n";
    if (enough) {
      EXPECT_TRUE(installed.out.starts_with(head + "Extracting: Root files\n")) << installed.out;
    } else {
      EXPECT_EQ(installed.out, head);
      EXPECT_EQ(installed.err, "Not enough disk space in " + root + ": " +
                                   std::to_string((blocks + 1) * 4) + " KiB needed, " +
                                   std::to_string(blocks * 4) + " KiB free\n");
    }
    EXPECT_EQ(installed.exitCode, 1);
    EXPECT_EQ(Snapshot(disk.path()), before);
  }
}

}  // namespace
}  // namespace tavrix::fault
