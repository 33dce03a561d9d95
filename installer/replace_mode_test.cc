#include <sys/stat.h>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "installer/test_package.h"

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
    ::mkdir(root.c_str(), 0755);
    std::string config = testpkg::FilledBytes(layout::config::kRecordSize);
    config[layout::config::kDataDir] = static_cast<char>(dataDir.size());
    config.replace(layout::config::kDataDir + 1, dataDir.size(), dataDir);
    testkit::WriteFile(root + "tavrix.dat", config);
    testkit::WriteFile(root + "txd", "old txd", 0700);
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
  EXPECT_EQ(testkit::FileMode(bbs.root + "txd"), 0777u);
  EXPECT_EQ(ReadFile(dir / "data/prompts.dat"), "prompts v2");
  EXPECT_EQ(ReadFile(bbs.root + "bbs.cfg"), "operator's settings");
  EXPECT_FALSE(testkit::Exists(bbs.root + "TXD"));
  EXPECT_FALSE(testkit::Exists(bbs.root + "theme.ini"));
}

// Without a data directory prompts.dat is not written anywhere (in particular not into the
// current directory), the programs still are, and the exit code says something was left out.
TEST(ReplaceMode, NoDataDirectory) {
  TempDir dir;
  Installation bbs(dir, dir / "gone/");
  testpkg::WritePackage(dir, ArchiveBuilder()
                                 .Add("prompts.dat", "DATA", "new prompts")
                                 .Add("tvedit", "ROOT", "editor", true));
  auto run = RunInstaller(dir.path(), {"replace", bbs.root});
  EXPECT_EQ(run.out, "\nSearching \"" + bbs.root + "\" for files to replace...\n\n" +
                         "Data directory not found; prompts.dat not replaced\n" +
                         Replacing(bbs.root + "tvedit") + "\nOperations complete\n\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(testkit::Exists(dir / "prompts.dat"));
  EXPECT_EQ(ReadFile(bbs.root + "tvedit"), "editor");
}

TEST(ReplaceMode, Failures) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  // Backslashes become slashes; such a directory does not exist here.
  auto missing = RunInstaller(dir.path(), {"replace", "c:\\bbs"});
  EXPECT_EQ(missing.out,
            "\nSearching \"c:/bbs/\" for files to replace...\n\nDirectory does not exist\n");
  EXPECT_EQ(missing.exitCode, 1);
  // An empty argument names no installation; it never becomes "/".
  auto empty = RunInstaller(dir.path(), {"replace", ""});
  EXPECT_EQ(empty.out, "\nSearching \"\" for files to replace...\n\nDirectory does not exist\n");
  EXPECT_EQ(empty.exitCode, 1);

  Installation bbs(dir, "");
  ::unlink((dir / "install_data.tvx").c_str());
  auto noArchive = RunInstaller(dir.path(), {"replace", bbs.root});
  EXPECT_EQ(noArchive.out, "\nSearching \"" + bbs.root +
                               "\" for files to replace...\n\nUnable to open install_data.tvx\n");
  EXPECT_EQ(noArchive.exitCode, 1);
}

// Damage after a whole program is found before anything is replaced: a live installation is
// never left half old and half new.
TEST(ReplaceMode, DamagedArchive) {
  TempDir dir;
  Installation bbs(dir, "");
  std::string bytes = ArchiveBuilder().Add("txd", "ROOT", "new", true).Bytes() + "garbage";
  testkit::WriteFile(dir / "install_data.tvx", bytes);
  const testkit::Tree before = testkit::Snapshot(dir.path());
  auto run = RunInstaller(dir.path(), {"replace", bbs.root});
  EXPECT_EQ(run.out, "\nSearching \"" + bbs.root + "\" for files to replace...\n\n" +
                         "Damaged archive: install_data.tvx\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(testkit::Snapshot(dir.path()), before);
}

}  // namespace
}  // namespace tavrix
