#include "support/replace_file_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/files.h"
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
  explicit Installation(const TempDir& dir) {
    ::mkdir((dir / "root").c_str(), 0755);
    ::mkdir((dir / "data").c_str(), 0755);
    for (int i = 0; i < 10; ++i) {
      const std::string path = (i < 9 ? dir / "root/p" : dir / "data/prompts") + std::to_string(i);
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

// Stages a new file for every name of the installation.
void StageAll(const Installation& bbs, ReplacementSet& set) {
  for (std::size_t i = 0; i < bbs.paths.size(); ++i) {
    FileReplacement out;
    ASSERT_TRUE(out.Begin(bbs.paths[i], {.executable = true, .flush = true, .hidden = true}));
    const std::string bytes = "new " + std::to_string(i);
    ASSERT_TRUE(WriteAll(out.Descriptor(), bytes.data(), bytes.size()));
    StagedFile staged;
    ASSERT_TRUE(out.Stage(staged));
    EXPECT_TRUE(IsHiddenNameOf(staged.hidden, staged.name)) << staged.hidden;
    set.Add(std::move(staged));
  }
}

TEST(ReplacementSetTest, StagedFilesTakeTheirNamesOnlyAtCommit) {
  for (bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchanging names" : "hard links");
    TempDir dir;
    Installation bbs(dir);
    ReplacementSet set;
    if (!exchange) set.RefuseExchangesForTest();
    StageAll(bbs, set);
    // Staged: the names still hold what they held.
    EXPECT_EQ(At(bbs.paths[0]).bytes, "(absent)");
    for (int i = 1; i < 10; ++i) EXPECT_EQ(At(bbs.paths[i]).bytes, "old " + std::to_string(i));

    ASSERT_TRUE(set.Commit()) << set.FailedPath();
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
  for (bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchanging names" : "hard links");
    TempDir dir;
    Installation bbs(dir);
    ReplacementSet set;
    if (!exchange) set.RefuseExchangesForTest();
    StageAll(bbs, set);
    ASSERT_EQ(::unlink(bbs.paths[6].c_str()), 0);
    ASSERT_EQ(::mkdir(bbs.paths[6].c_str(), 0755), 0);
    const testkit::Tree before = bbs.Whole(dir);
    const std::vector<Held> held = bbs.Names();
    // The ten staged files stand beside the names.
    EXPECT_EQ(before.size(), 11u + 10u);

    EXPECT_FALSE(set.Commit());
    EXPECT_EQ(set.FailedPath(), bbs.paths[6]);
    EXPECT_EQ(set.Error(), EISDIR);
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
  EXPECT_TRUE(set.Commit());
  EXPECT_EQ(bbs.Names(), held);
}

TEST(ReplacementSetTest, TheLaterOfTwoFilesForOneNameWins) {
  TempDir dir;
  Installation bbs(dir);
  ReplacementSet set;
  for (std::string bytes : {"first", "second"}) {
    FileReplacement out;
    ASSERT_TRUE(out.Begin(bbs.paths[1], {.hidden = true}));
    ASSERT_TRUE(WriteAll(out.Descriptor(), bytes.data(), bytes.size()));
    StagedFile staged;
    ASSERT_TRUE(out.Stage(staged));
    set.Add(std::move(staged));
  }
  EXPECT_EQ(set.size(), 1u);
  ASSERT_TRUE(set.Commit());
  EXPECT_EQ(At(bbs.paths[1]).bytes, "second");
  EXPECT_EQ(bbs.Whole(dir).size(), 11u);
}

}  // namespace
}  // namespace tavrix
