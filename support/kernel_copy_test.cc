#include "support/kernel_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"

namespace tavrix {
namespace {

using testkit::Pattern;
using testkit::ReadFile;

// A range that starts inside a page lands after what the target holds, by either way of the
// kernel: a pipe for ranges of more than kSpliceAbove, its own copy for smaller ones.
TEST(KernelCopyTest, CopiesTheRangeToTheTargetsEnd) {
  testkit::TempDir tmp;
  const std::string source = Pattern(700000);
  testkit::WriteFile(tmp / "source", source);
  for (std::int64_t count : {std::int64_t{0}, std::int64_t{1}, KernelCopy::kSpliceAbove,
                             KernelCopy::kSpliceAbove + 1, std::int64_t{600000}}) {
    SCOPED_TRACE(count);
    UniqueFd in(::open((tmp / "source").c_str(), O_RDONLY | O_CLOEXEC));
    testkit::WriteFile(tmp / "target", "head");
    UniqueFd out(::open((tmp / "target").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(in.valid() && out.valid());
    ASSERT_EQ(::lseek(out.get(), 0, SEEK_END), 4);
    KernelCopy copy;
    EXPECT_EQ(copy.Copy(in.get(), 12345, out.get(), count, [] { return false; }), count);
    out.reset();
    EXPECT_TRUE(ReadFile(tmp / "target") == "head" + source.substr(12345, count));
  }
}

// The source's end ends the copy; a stop asked for ends a copy through the pipe before its
// first piece.
TEST(KernelCopyTest, StopsAtTheSourcesEndAndWhenAskedTo) {
  testkit::TempDir tmp;
  const std::string source = Pattern(200000);
  testkit::WriteFile(tmp / "source", source);
  UniqueFd in(::open((tmp / "source").c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd out(::open((tmp / "target").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(in.valid() && out.valid());
  KernelCopy copy;
  EXPECT_EQ(copy.Copy(in.get(), 150000, out.get(), 100000, [] { return false; }), 50000);
  EXPECT_EQ(copy.Copy(in.get(), 0, out.get(), 100000, [] { return true; }), 0);
  out.reset();
  EXPECT_TRUE(ReadFile(tmp / "target") == source.substr(150000));
}

}  // namespace
}  // namespace tavrix
