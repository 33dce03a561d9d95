// A full disk: the installer runs with a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored), so the
// write that passes the limit fails as on a full disk. Each mode must name the failure, end with
// exit code 1, keep what it wrote before, leave the file that did not fit as it was (no partial
// file, no new file beside it) and write nothing after it.
#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "testkit/test_package.h"

namespace tavrix::fault {
namespace {

using testkit::RunResult;
using testkit::TempDir;

constexpr std::size_t kBigSize = 300000;
constexpr std::size_t kLimit = 100000;
constexpr char kEntryFailed[] = "\nError occured extracting file. Disk full or access denied?\n\n";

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

// Every program that was not written keeps its old bytes, the one that did not fit included,
// and no new file is left beside them.
TEST_F(FullDisk, ReplaceModeReportsTheFileAndStops) {
  const std::string root = dir / "bbs/";
  MakeInstallation(root);
  testkit::WriteFile(root + "tavrix", "old tavrix", 0755);
  testkit::WriteFile(root + "tvedit", "old tvedit", 0750);
  testkit::WriteFile(root + "data/prompts.dat", "old prompts", 0640);
  Tree expected = Snapshot(dir.path());
  auto run = Run({"replace", root}, kLimit);
  EXPECT_EQ(run.out, "\nSearching \"" + root + "\" for files to replace...\n\n" +
                         FileLine("Replacing: ", root + "txd", "OK") +
                         FileLine("Replacing: ", root + "tavrix", "ERROR") + kEntryFailed +
                         "\nOperations complete\n\n");
  EXPECT_EQ(run.exitCode, 1);
  expected["bbs/txd"] = File(kTxd, 0755);
  EXPECT_EQ(Snapshot(dir.path()), expected);
}

TEST_F(FullDisk, AutomatedInstallationEndsWithExitCode1) {
  const std::string root = dir / "bbs/";
  Tree expected = Snapshot(dir.path());
  auto run = Run({"auto", root}, kLimit);
  EXPECT_EQ(run.out, "\nTavrix automated installation\n\nBase directory: " + root +
                         "\n\nExtracting: Root files\n"
                         "Unable to extract file (disk full or access denied?)\n");
  EXPECT_EQ(run.exitCode, 1);
  expected["bbs"] = Directory();
  for (const std::string& d : InstallDirectories()) expected["bbs/" + d] = Directory();
  expected["bbs/txd"] = File(kTxd, 0755);
  EXPECT_EQ(Snapshot(dir.path()), expected);
}

}  // namespace
}  // namespace tavrix::fault
