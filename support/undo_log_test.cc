#include "support/undo_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using testkit::TempDir;

// Only what was recorded goes, deepest first; a directory that holds something else stays with
// it, and a link recorded as a file is removed, not followed.
TEST(UndoLogTest, RemovesExactlyWhatWasRecorded) {
  TempDir dir;
  testkit::WriteFile(dir / "before", "was there");
  UndoLog log;
  EXPECT_FALSE(log.Undo());
  for (std::string d : {"a", "a/b", "a/b/c", "keep"}) {
    ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0);
    log.CreatedDirectory(dir / d);
  }
  testkit::WriteFile(dir / "a/b/c/new", "made");
  log.CreatedFile(dir / "a/b/c/new");
  testkit::WriteFile(dir / "keep/foreign", "someone else's");
  ASSERT_EQ(::symlink((dir / "before").c_str(), (dir / "a/link").c_str()), 0);
  log.CreatedFile(dir / "a/link");

  EXPECT_TRUE(log.Undo());
  EXPECT_EQ(testkit::Snapshot(dir.path()),
            (testkit::Tree{{"before", testkit::File("was there")},
                           {"keep", testkit::Directory()},
                           {"keep/foreign", testkit::File("someone else's")}}));
  EXPECT_TRUE(log.Empty());
}

}  // namespace
}  // namespace tavrix
