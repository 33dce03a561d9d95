#include "support/files_space.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using testkit::TempDir;

constexpr std::size_t kBlock = testkit::SmallDisk::kBlock;

TEST(SpaceNeedsTest, EachFileCountsInWholeBlocksAgainstTheBlocksFree) {
  TempDir dir;
  testkit::SmallDisk disk(dir / "disk", 16);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string target = disk.path() + "/bbs/data/";  // not made yet: the disk's root counts
  struct Case {
    std::vector<std::int64_t> sizes;
    bool fits;
  } cases[] = {
      {{16 * kBlock}, true},
      {{16 * kBlock + 1}, false},
      // Fifteen blocks and one byte take sixteen blocks; two such files do not fit.
      {{15 * kBlock, 1}, true},
      {{15 * kBlock, 1, 1}, false},
      {{0, 0, 16 * kBlock}, true},
  };
  for (const Case& c : cases) {
    SpaceNeeds needs;
    for (std::int64_t size : c.sizes) needs.Add(target, size);
    const auto shortage = needs.Check();
    EXPECT_EQ(!shortage.has_value(), c.fits) << c.sizes.size() << " files";
    if (shortage) {
      EXPECT_EQ(shortage->Directory, target);
      EXPECT_EQ(shortage->FreeKiB, 64u);
      EXPECT_EQ(ShortageMessage(*shortage), "Not enough disk space in " + target + ": " +
                                                std::to_string(shortage->NeededKiB) +
                                                " KiB needed, 64 KiB free");
    }
  }
  // Two directories on one file system share its room; another file system has its own.
  SpaceNeeds two;
  two.Add(target, 8 * kBlock);
  two.Add(disk.path() + "/", 8 * kBlock + 1);
  two.Add(dir / "elsewhere/", 8 * kBlock);
  const auto shortage = two.Check();
  ASSERT_TRUE(shortage.has_value());
  EXPECT_EQ(shortage->Directory, target);
  EXPECT_EQ(shortage->NeededKiB, 68u);
}

}  // namespace
}  // namespace tavrix
