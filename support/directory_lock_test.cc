#include "support/directory_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "testkit/testkit.h"

namespace tavrix {
namespace {

using testkit::TempDir;

// The lock belongs to the directory, whatever path reaches it, and ends with its holder.
TEST(DirectoryLockTest, OneHolderAtATime) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "bbs").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir / "bbs").c_str(), (dir / "link").c_str()), 0);
  {
    DirectoryLock first;
    ASSERT_EQ(first.Take(dir / "bbs/"), 0);
    EXPECT_TRUE(first.Held());
    for (std::string other : {dir / "bbs", dir / "link/", dir / "bbs/../bbs"}) {
      DirectoryLock second;
      EXPECT_EQ(second.Take(other), EWOULDBLOCK) << other;
      EXPECT_FALSE(second.Held());
    }
    // Another process is refused the same way.
    EXPECT_EQ(testkit::InChild([&] { return DirectoryLock().Take(dir / "bbs"); }), EWOULDBLOCK);
  }
  DirectoryLock after;
  EXPECT_EQ(after.Take(dir / "link"), 0);
  // A lock on another directory is another lock.
  EXPECT_EQ(DirectoryLock().Take(dir.path()), 0);
}

TEST(DirectoryLockTest, WhatCannotBeLocked) {
  TempDir dir;
  testkit::WriteFile(dir / "file", "");
  const struct {
    std::string path;
    int error;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "file", ENOTDIR}, {"", ENOENT}};
  for (const auto& c : cases) {
    DirectoryLock lock;
    EXPECT_EQ(lock.Take(c.path), c.error) << c.path;
    EXPECT_FALSE(lock.Held());
  }
}

TEST(DirectoryLockTest, ProcessRuns) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  // Alive (a zombie still holds its id) until it is waited for.
  EXPECT_TRUE(ProcessRuns(child));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(ProcessRuns(child));
  EXPECT_TRUE(ProcessRuns(::getppid()));
  EXPECT_TRUE(ProcessRuns(1));
  // A hidden file of this process's id was left by an earlier process of the same id.
  EXPECT_FALSE(ProcessRuns(::getpid()));
  EXPECT_FALSE(ProcessRuns(0));
}

}  // namespace
}  // namespace tavrix
