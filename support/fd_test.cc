#include "support/fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

// A call interrupted by signals is run again until it answers; any other failure is answered at
// once, with its errno kept for the caller.
TEST(RetryAfterSignalTest, RepeatsOnlyInterruptedCalls) {
  int calls = 0;
  const int answer = RetryAfterSignal([&] {
    if (++calls < 3) {
      errno = EINTR;
      return -1;
    }
    return 7;
  });
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  const ssize_t failed = RetryAfterSignal([&]() -> ssize_t {
    ++calls;
    errno = EAGAIN;
    return -1;
  });
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(calls, 1);
}

// Whole-buffer reads stop at the end of the file, and PreadFull reads from its offset without
// moving the read position that ReadFull goes on from.
TEST(ReadFullTest, StopsAtTheEndAndKeepsThePosition) {
  testkit::TempDir dir;
  const std::string path = dir / "file";
  testkit::WriteFile(path, "0123456789");
  UniqueFd fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());

  char buffer[16] = {};
  ASSERT_EQ(PreadFull(fd.get(), buffer, 4, 7), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_EQ(ReadFull(fd.get(), buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(ReadFull(fd.get(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(ReadFull(fd.get(), buffer, sizeof buffer), 0);
  EXPECT_EQ(ReadFull(-1, buffer, 1), -1);
}

}  // namespace
}  // namespace tavrix
