#include "support/replace_file_set.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using testkit::TempDir;

// What a name holds: its bytes and inode, or a directory.
struct Held {
  std::string bytes;
  ino_t inode = 0;
  bool directory = false;
  bool operator==(const Held&) const = default;
};

Held At(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {"(absent)"};
  if (S_ISDIR(st.st_mode)) return {"", st.st_ino, true};
  return {testkit::ReadFile(path), st.st_ino};
}

// Ten names in two directories, the first of them free, the others holding old files.
struct Installation {
  explicit Installation(const TempDir& dir) : Installation(dir.path()) {}
  explicit Installation(const std::string& base) {
    ::mkdir(base.c_str(), 0755);
    ::mkdir((base + "/root").c_str(), 0755);
    ::mkdir((base + "/data").c_str(), 0755);
    for (int i = 0; i < 10; ++i) {
      const std::string path = base + (i < 9 ? "/root/p" : "/data/prompts") + std::to_string(i);
      paths.push_back(path);
      if (i > 0) testkit::WriteFile(path, "old " + std::to_string(i), 0755);
    }
  }
  // Everything the two directories hold, hidden names included.
  testkit::Tree Whole(const TempDir& dir) const { return testkit::Snapshot(dir.path()); }
  std::vector<Held> Names() const {
    std::vector<Held> held;
    for (const std::string& path : paths) held.push_back(At(path));
    return held;
  }
  std::vector<std::string> paths;
};

// The three ways an old file is kept aside, as the file system allows.
enum class Aside { kExchange, kHardLink, kRename };
constexpr Aside kAsides[] = {Aside::kExchange, Aside::kHardLink, Aside::kRename};

const char* Describe(Aside aside) {
  switch (aside) {
    case Aside::kExchange:
      return "exchanging names";
    case Aside::kHardLink:
      return "hard links";
    case Aside::kRename:
      return "renaming aside";
  }
  return "";
}

void Refuse(ReplacementSet& set, Aside aside) {
  if (aside != Aside::kExchange) set.RefuseExchangesForTest();
  if (aside == Aside::kRename) set.RefuseLinksForTest();
}

// Stages a new file for every name of the installation.
void StageAll(const Installation& bbs, ReplacementSet& set) {
  for (std::size_t i = 0; i < bbs.paths.size(); ++i) {
    FileReplacement out;
    ASSERT_EQ(out.Begin(bbs.paths[i], {.Executable = true, .Flush = true, .Hidden = true}), 0);
    const std::string bytes = "new " + std::to_string(i);
    ASSERT_TRUE(WriteAll(out.Descriptor(), bytes.data(), bytes.size()));
    StagedFile staged;
    ASSERT_EQ(out.Stage(staged), 0);
    EXPECT_TRUE(IsHiddenNameOf(staged.Hidden, staged.Name)) << staged.Hidden;
    set.Add(std::move(staged));
  }
}

TEST(ReplacementSetTest, StagedFilesTakeTheirNamesOnlyAtCommit) {
  for (Aside aside : kAsides) {
    SCOPED_TRACE(Describe(aside));
    TempDir dir;
    Installation bbs(dir);
    ReplacementSet set;
    Refuse(set, aside);
    StageAll(bbs, set);
    // Staged: the names still hold what they held.
    EXPECT_EQ(At(bbs.paths[0]).bytes, "(absent)");
    for (int i = 1; i < 10; ++i) EXPECT_EQ(At(bbs.paths[i]).bytes, "old " + std::to_string(i));

    ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(At(bbs.paths[i]).bytes, "new " + std::to_string(i));
      EXPECT_EQ(testkit::FileMode(bbs.paths[i]), ProgramMode());
    }
    // Nothing else is left: no staged file, no old file kept aside.
    EXPECT_EQ(bbs.Whole(dir).size(), 12u);
  }
}

// A directory planted at the seventh name between staging and commit: the commit pass meets it
// after six names have their new files, and gives every one of them its old file back.
TEST(ReplacementSetTest, AFailureInTheCommitPassGivesEveryNameItsOldFile) {
  for (Aside aside : kAsides) {
    SCOPED_TRACE(Describe(aside));
    TempDir dir;
    Installation bbs(dir);
    ReplacementSet set;
    Refuse(set, aside);
    StageAll(bbs, set);
    ASSERT_EQ(::unlink(bbs.paths[6].c_str()), 0);
    ASSERT_EQ(::mkdir(bbs.paths[6].c_str(), 0755), 0);
    const testkit::Tree before = bbs.Whole(dir);
    const std::vector<Held> held = bbs.Names();
    // The ten staged files stand beside the names.
    EXPECT_EQ(before.size(), 11u + 10u);

    EXPECT_EQ(set.Commit(), EISDIR);
    EXPECT_EQ(set.FailedPath(), bbs.paths[6]);
    EXPECT_EQ(bbs.Names(), held);
    // Every staged file is gone, and nothing else changed.
    testkit::Tree expected = before;
    std::erase_if(expected,
                  [](const auto& node) { return node.first.find("/.") != std::string::npos; });
    EXPECT_EQ(bbs.Whole(dir), expected);
  }
}

TEST(ReplacementSetTest, AbandonRemovesEveryStagedFile) {
  TempDir dir;
  Installation bbs(dir);
  ReplacementSet set;
  StageAll(bbs, set);
  const std::vector<Held> held = bbs.Names();
  set.Abandon();
  EXPECT_EQ(bbs.Names(), held);
  EXPECT_EQ(bbs.Whole(dir).size(), 11u);
  // A set that was abandoned commits nothing.
  EXPECT_EQ(set.Commit(), 0);
  EXPECT_EQ(bbs.Names(), held);
}

TEST(ReplacementSetTest, TheLaterOfTwoFilesForOneNameWins) {
  TempDir dir;
  Installation bbs(dir);
  ReplacementSet set;
  for (std::string bytes : {"first", "second"}) {
    FileReplacement out;
    ASSERT_EQ(out.Begin(bbs.paths[1], {.Hidden = true}), 0);
    ASSERT_TRUE(WriteAll(out.Descriptor(), bytes.data(), bytes.size()));
    StagedFile staged;
    ASSERT_EQ(out.Stage(staged), 0);
    set.Add(std::move(staged));
  }
  EXPECT_EQ(set.size(), 1u);
  ASSERT_EQ(set.Commit(), 0);
  EXPECT_EQ(At(bbs.paths[1]).bytes, "second");
  EXPECT_EQ(bbs.Whole(dir).size(), 11u);
}

// The old files renamed aside, on `base`: a commit, a failure in the commit pass, and a kill
// between the two renames of one name followed by the same replacement again. With `simulate`
// the set is told that exchanges and links are refused; without, the file system must refuse
// them itself.
void RenameAside(const std::string& base, bool simulate) {
  auto makeSet = [simulate](ReplacementSet& set, int* renamedAside) {
    if (simulate) Refuse(set, Aside::kRename);
    set.BetweenRenamesForTest([renamedAside](const std::string&) { ++*renamedAside; });
  };
  auto names = [](const Installation& bbs) {
    std::vector<std::string> bytes;
    for (const Held& held : bbs.Names()) bytes.push_back(held.bytes);
    return bytes;
  };
  auto allNew = [] {
    std::vector<std::string> bytes;
    for (int i = 0; i < 10; ++i) bytes.push_back("new " + std::to_string(i));
    return bytes;
  };
  {
    SCOPED_TRACE("commit");
    Installation bbs(base + "/commit");
    ReplacementSet set;
    int renamedAside = 0;
    makeSet(set, &renamedAside);
    StageAll(bbs, set);
    ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
    EXPECT_EQ(renamedAside, 9);
    EXPECT_EQ(names(bbs), allNew());
    EXPECT_EQ(testkit::Snapshot(base + "/commit").size(), 12u);
  }
  {
    SCOPED_TRACE("failure");
    Installation bbs(base + "/failure");
    ReplacementSet set;
    int renamedAside = 0;
    makeSet(set, &renamedAside);
    StageAll(bbs, set);
    ASSERT_EQ(::unlink(bbs.paths[6].c_str()), 0);
    ASSERT_EQ(::mkdir(bbs.paths[6].c_str(), 0755), 0);
    const std::vector<Held> held = bbs.Names();
    EXPECT_EQ(set.Commit(), EISDIR);
    EXPECT_EQ(renamedAside, 5);
    EXPECT_EQ(bbs.Names(), held);
    EXPECT_EQ(testkit::Snapshot(base + "/failure").size(), 11u);
  }
  {
    SCOPED_TRACE("kill between the renames");
    Installation bbs(base + "/kill");
    const int status = testkit::InChild([&] {
      ReplacementSet set;
      int renamedAside = 0;
      makeSet(set, &renamedAside);
      set.BetweenRenamesForTest([](const std::string& name) {
        if (name == "p5") ::raise(SIGKILL);
      });
      StageAll(bbs, set);
      (void)set.Commit();
      return 0;
    });
    EXPECT_EQ(status, -1);
    std::vector<std::string> expected = allNew();
    expected[5] = "(absent)";
    for (int i = 6; i < 10; ++i) expected[i] = "old " + std::to_string(i);
    EXPECT_EQ(names(bbs), expected);
    // Beside the absent name: its old file and its new one, both hidden.
    std::vector<std::string> besideP5;
    std::vector<std::string> hidden;
    for (const auto& [path, node] : testkit::Snapshot(base + "/kill")) {
      const std::string name = path.substr(path.rfind('/') + 1);
      if (name.starts_with('.')) hidden.push_back(path);
      if (IsHiddenNameOf(name, "p5")) besideP5.push_back(node.bytes);
    }
    std::sort(besideP5.begin(), besideP5.end());
    EXPECT_EQ(besideP5, (std::vector<std::string>{"new 5", "old 5"}));

    // The same replacement again, once the killed run's hidden files are gone, completes it.
    for (const std::string& path : hidden) ASSERT_EQ(::unlink((base + "/kill/" + path).c_str()), 0);
    ReplacementSet again;
    int renamedAside = 0;
    makeSet(again, &renamedAside);
    StageAll(bbs, again);
    ASSERT_EQ(again.Commit(), 0) << again.FailedPath();
    EXPECT_EQ(names(bbs), allNew());
    EXPECT_EQ(testkit::Snapshot(base + "/kill").size(), 12u);
  }
}

TEST(ReplacementSetTest, RenamingAsideWhereExchangesAndLinksAreRefused) {
  TempDir dir;
  RenameAside(dir.path(), true);
}

// FAT refuses both for real: the set finds that out by itself.
TEST(ReplacementSetTest, RenamingAsideOnFat) {
  TempDir dir;
  testkit::FatDisk fat(dir / "fat");
  if (!fat.mounted()) GTEST_SKIP() << "no FAT file system to test on: " << fat.why();
  RenameAside(dir / "fat", false);
}

}  // namespace
}  // namespace tavrix
