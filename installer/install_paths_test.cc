#include "installer/install_paths.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

TEST(AbsoluteDirectory, JoinsRelativeDirectoriesToTheBase) {
  const struct {
    const char* directory;
    const char* base;
    const char* expected;
  } kCases[] = {
      {"/bbs/", "/pkg", "/bbs/"},  // absolute: as it is, "." and all
      {"/a/./b/", "/pkg", "/a/./b/"},
      {"bbs/", "/pkg", "/pkg/bbs/"},
      {"bbs/", "/pkg/", "/pkg/bbs/"},
      {"./bbs/", "/pkg", "/pkg/bbs/"},
      {"a/./b//c/", "/pkg", "/pkg/a/b/c/"},
      {"../bbs/", "/pkg", "/pkg/../bbs/"},  // a link named pkg may lead anywhere
      {"./", "/pkg", "/pkg/"},
      {"./", "/", "/"},
      {"bbs/", "/", "/bbs/"},
      {"c:\\bbs\\", "/pkg", "/pkg/c:\\bbs\\"},  // no "/" is added to a "\\" end
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AbsoluteDirectory(c.directory, c.base), c.expected)
        << c.directory << " in " << c.base;
  }
}

TEST(InstallPaths, MakeAbsoluteAndTooLong) {
  InstallPaths paths;
  paths.SystemDir = "bbs/";
  paths.DataDir = "/data/";
  DeriveSystemSubdirectories(paths);
  ASSERT_TRUE(MakeAbsolute(paths));
  const std::string cwd = *CurrentDirectory();
  EXPECT_EQ(paths.SystemDir, AbsoluteDirectory("bbs/", cwd));
  EXPECT_EQ(paths.DataDir, "/data/");
  EXPECT_EQ(paths.EchomailUnsecureDir, AbsoluteDirectory("bbs/echomail/in/unsecure/", cwd));

  // The limit is judged on directories of known length, whatever the test's own directory.
  InstallPaths fits;
  fits.SystemDir = "/bbs/";
  DeriveSystemSubdirectories(fits);
  EXPECT_EQ(TooLongDirectory(fits), std::nullopt);
  fits.LogsDir = "/" + std::string(79, 'l');
  EXPECT_EQ(TooLongDirectory(fits), std::nullopt);
  fits.LogsDir += "/";
  fits.LocalQwkDir = "/" + std::string(90, 'q');
  EXPECT_EQ(TooLongDirectory(fits), fits.LogsDir);  // the first one in the record
}

}  // namespace
}  // namespace tavrix
