#include "installer/install_paths.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using testkit::TempDir;

// A temporary directory by the name the system resolves it to, with "@" in a text standing
// for it.
class Place {
 public:
  Place() {
    char buffer[PATH_MAX];
    EXPECT_NE(::realpath(dir_.path().c_str(), buffer), nullptr);
    root_ = buffer;
  }
  const std::string& root() const { return root_; }
  std::string operator()(std::string text) const {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, root_);
      at += root_.size();
    }
    return text;
  }
  void Mkdir(const std::string& path, mode_t mode = 0755) const {
    ASSERT_EQ(::mkdir((*this)(path).c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod((*this)(path).c_str(), mode), 0) << path;
  }
  void Symlink(const std::string& target, const std::string& path) const {
    ASSERT_EQ(::symlink((*this)(target).c_str(), (*this)(path).c_str()), 0) << path;
  }
  void File(const std::string& path) const { testkit::WriteFile((*this)(path), "x"); }

 private:
  TempDir dir_;
  std::string root_;
};

// The package's directory @/pkg with a link to @/real, a file and a link that leads nowhere.
void Furnish(const Place& at) {
  at.Mkdir("@/pkg");
  at.Mkdir("@/real");
  at.Symlink("../real", "@/pkg/link");
  at.File("@/pkg/file");
  at.Symlink("@/nowhere", "@/dangling");
}

TEST(AbsoluteDirectory, CleanFormFromThePackageDirectory) {
  Place at;
  Furnish(at);
  const std::string parent = at.root().substr(0, std::max<std::size_t>(at.root().rfind('/'), 1));
  const struct {
    const char* directory;
    std::string expected;
  } kCases[] = {
      {"bbs/", at("@/pkg/bbs/")},
      {"./", at("@/pkg/")},
      {"../", at("@/")},
      {"../bbs/", at("@/bbs/")},
      {"../../", parent == "/" ? parent : parent + "/"},
      {"a/./b//c/", at("@/pkg/a/b/c/")},
      {"new/../bbs/", at("@/pkg/bbs/")},      // a level that is not there yet
      {"new/x/../../../bbs/", at("@/bbs/")},  // ".." past the new levels
      {"link/bbs/", at("@/real/bbs/")},       // a link on the way
      {"link/", at("@/real/")},
      {"link/../bbs/", at("@/bbs/")},           // ".." from where the link leads
      {"link/new/../../bbs/", at("@/bbs/")},    // back on the link's side, then up
      {"new/../link/x/", at("@/real/x/")},      // back to what exists, then a link
      {"file/x/", at("@/pkg/file/x/")},         // a file in the way: for the check to find
      {"../dangling/x/", at("@/dangling/x/")},  // a link to nothing is no directory
      {"c:\\bbs\\", at("@/pkg/c:\\bbs\\")},     // no "/" is added to a "\" end
      {"/bbs/", "/bbs/"},                       // absolute: as typed
      {"/a//b/", "/a//b/"},
      {"@/pkg/link/bbs/", at("@/pkg/link/bbs/")},  // its links kept, since it has no ".."
      {"@/pkg/link/../bbs/", at("@/bbs/")},        // with "..": the clean form
      {"@/pkg/./new/../bbs/", at("@/pkg/bbs/")},
      {"/../", "/"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AbsoluteDirectory(at(c.directory), at("@/pkg")), c.expected) << c.directory;
  }
  // The base's own links and closing "/" make no difference.
  EXPECT_EQ(AbsoluteDirectory("../bbs/", at("@/pkg/link/")), at("@/bbs/"));
}

TEST(CreationError, FoundWithoutMakingAnything) {
  Place at;
  Furnish(at);
  const struct {
    const char* directory;
    std::optional<int> expected;
  } kCases[] = {
      {"@/pkg/", std::nullopt},  // there already: nothing to make
      {"@/new/x/y/", std::nullopt},
      {"@/pkg/file/x/", ENOTDIR},
      {"@/pkg/file/", EEXIST},
      {"@/dangling/", EEXIST},
      {"@/dangling/x/", EEXIST},
      {"@/pkg/link/new/", std::nullopt},
      // The kernel's own file systems take no directory of an installation, root or not.
      {"/proc/tavrix/", EPERM},
      {"/proc/self/tavrix/", EPERM},
      {"/sys/tavrix/x/", EPERM},
      {"/sys/kernel/tavrix/", EPERM},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CreationError(at(c.directory)), c.expected) << c.directory;
  }
  EXPECT_FALSE(testkit::Exists(at("@/new")));
}

// Root may write anywhere, so the rights are tried as an unprivileged user.
TEST(CreationError, WithoutTheRights) {
  Place at;
  ASSERT_EQ(::chmod(at.root().c_str(), 0755), 0);
  at.Mkdir("@/locked", 0555);  // no right to write into it
  at.Mkdir("@/closed", 0700);  // no right to search it
  at.Mkdir("@/closed/inner");
  const struct {
    const char* directory;
    int expected;
  } kCases[] = {
      {"@/locked/bbs/", EACCES},       {"@/locked/bbs/x/", EACCES},
      {"@/closed/inner/bbs/", EACCES}, {"@/bbs/", EACCES},  // @ itself: root's, of mode 0755
      {"/proc/bbs/", EPERM},           {"/sys/bbs/", EPERM},
  };
  for (const auto& c : kCases) {
    const std::string directory = at(c.directory);
    const int result =
        testkit::InChild([&] { return CreationError(directory).value_or(0); }, testkit::kNobody);
    EXPECT_EQ(result, c.expected) << c.directory;
  }
  at.Mkdir("@/shared", 0777);
  const std::string free = at("@/shared/bbs/x/");
  EXPECT_EQ(testkit::InChild([&] { return CreationError(free).value_or(0); }, testkit::kNobody), 0);
}

// A read-only file system, mounted for a child alone in a mount namespace of its own.
TEST(CreationError, OnAReadOnlyFileSystem) {
  Place at;
  at.Mkdir("@/ro");
  const std::string mountPoint = at("@/ro");
  constexpr int kNoMount = 200;
  const int result = testkit::InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) {
      return kNoMount;
    }
    return CreationError(mountPoint + "/bbs/x/").value_or(0);
  });
  if (result == kNoMount) GTEST_SKIP() << "no right to mount a file system here";
  EXPECT_EQ(result, EROFS);
}

struct CheckCase {
  const char* name;
  std::array<std::string, 5> typed;  // system, data, theme, msgs, logs
  std::string InstallPaths::*field = nullptr;
  std::string message;  // empty: no refusal
};

InstallPaths Typed(const Place& at, const std::array<std::string, 5>& values) {
  InstallPaths typed;
  for (std::size_t i = 0; i < 5; ++i) typed.*kChosenDirectories[i] = at(values[i]);
  return typed;
}

std::array<std::string, 5> Under(const std::string& s) {
  return {s, s + "data/", s + "themes/", s + "msgs/", s + "logs/"};
}

TEST(CheckNewDirectories, EveryRefusalOfTheInstallation) {
  Place at;
  Furnish(at);
  const std::string longRoot = "/" + std::string(60, 'r') + "/";  // fits; echomail/... does not
  auto with = [](std::array<std::string, 5> values, std::size_t i, std::string value) {
    values[i] = std::move(value);
    return values;
  };
  using P = InstallPaths;
  const CheckCase kCases[] = {
      {"all new", Under("@/bbs/"), nullptr, ""},
      {"the system directory exists", Under("@/pkg/"), &P::SystemDir,
       "Directory already exists @/pkg/"},
      {"the data directory exists", with(Under("@/bbs/"), 1, "@/real/"), &P::DataDir,
       "Directory already exists @/real/"},
      {"the theme directory exists", with(Under("@/bbs/"), 2, "@/pkg/link/"), &P::ThemeDir,
       "Directory already exists @/pkg/link/"},
      {"an empty logs field", with(Under("@/bbs/"), 4, "/"), &P::LogsDir,
       "Directory already exists /"},
      {"no logs directory at all", with(Under("@/bbs/"), 4, ""), &P::LogsDir,
       "No directory given for the Logs Directory"},
      {"a blank theme directory", with(Under("@/bbs/"), 2, "   "), &P::ThemeDir,
       "No directory given for the Theme Directory"},
      {"data and logs the same", with(with(Under("@/bbs/"), 1, "@/d/"), 4, "@/d/"), &P::LogsDir,
       "Directory chosen twice: @/d/"},
      {"data where the system directory's docs go", with(Under("@/bbs/"), 1, "@/bbs/docs/"),
       &P::DataDir, "Directory chosen twice: @/bbs/docs/"},
      {"the same through a link",
       with(with(Under("@/bbs/"), 3, "@/real/m/"), 4, "@/pkg/link/../real/m/"), &P::LogsDir,
       "Directory chosen twice: @/real/m/"},
      {"the same with \"//\" and through a link",
       with(with(Under("@/bbs/"), 1, "@/pkg/link/d/"), 4, "@//real//d/"), &P::LogsDir,
       "Directory chosen twice: @//real//d/"},
      {"logs above the system directory", with(Under("@/bbs/x/"), 4, "@/bbs/"), &P::LogsDir,
       "Directory contains another of the installation: @/bbs/"},
      {"a file in the way", Under("@/pkg/file/bbs/"), &P::SystemDir,
       "Unable to create @/pkg/file/bbs/: Not a directory"},
      {"a file at the name", with(Under("@/bbs/"), 3, "@/pkg/file/"), &P::MsgBaseDir,
       "Unable to create @/pkg/file/: File exists"},
      {"a derived directory too long", Under(longRoot), &P::SystemDir,
       "System Directory too long: " + longRoot + "echomail/in/unsecure/ takes " +
           std::to_string(at(longRoot).size() + 21) + " characters (80 at most)"},
      {"a data directory too long", with(Under("@/bbs/"), 1, "/" + std::string(80, 'd') + "/"),
       &P::DataDir,
       "Directory name too long (80 characters at most): /" + std::string(80, 'd') +
           "/ (82 characters)"},
      {"under /proc", with(Under("@/bbs/"), 4, "/proc/tavrix-logs/"), &P::LogsDir,
       "Unable to create /proc/tavrix-logs/: Operation not permitted"},
      {"under /sys", with(Under("@/bbs/"), 2, "/sys/tavrix/themes/"), &P::ThemeDir,
       "Unable to create /sys/tavrix/themes/: Operation not permitted"},
      {"80 characters fit", with(Under("@/bbs/"), 1, "/" + std::string(78, 'd') + "/"), nullptr,
       ""},
  };
  const testkit::Tree before = testkit::Snapshot(at.root());
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    InstallPaths absolute;
    const auto refusal = CheckNewDirectories(Typed(at, c.typed), absolute);
    if (c.message.empty()) {
      EXPECT_EQ(refusal, std::nullopt) << refusal->Message;
      continue;
    }
    ASSERT_NE(refusal, std::nullopt);
    EXPECT_EQ(refusal->Message, at(c.message));
    EXPECT_TRUE(refusal->Field == c.field);
    EXPECT_NE(refusal->Message.find(refusal->Directory), std::string::npos);
  }
  // Nothing was made on the way.
  EXPECT_EQ(testkit::Snapshot(at.root()), before);
}

// The current directory moved for one test and given back: a relative directory is judged
// against a directory of known length, not the test's own, which a deep checkout makes long.
class InDirectory {
 public:
  explicit InDirectory(const std::string& directory) : before_(CurrentDirectory().value_or("/")) {
    EXPECT_EQ(::chdir(directory.c_str()), 0);
  }
  ~InDirectory() { EXPECT_EQ(::chdir(before_.c_str()), 0); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string before_;
};

TEST(CheckNewDirectories, GivesTheAbsoluteForm) {
  Place at;
  Furnish(at);
  InstallPaths typed = Typed(at, Under("@/pkg/link/../bbs/"));
  typed.LogsDir = "relative/./logs/";
  InstallPaths absolute;
  InDirectory here(at.root());
  ASSERT_EQ(CheckNewDirectories(typed, absolute), std::nullopt) << absolute.LogsDir;
  EXPECT_EQ(absolute.SystemDir, at("@/bbs/"));
  EXPECT_EQ(absolute.DataDir, at("@/bbs/data/"));
  EXPECT_EQ(absolute.EchomailUnsecureDir, at("@/bbs/echomail/in/unsecure/"));
  EXPECT_EQ(absolute.LocalQwkDir, at("@/bbs/localqwk/"));
  EXPECT_EQ(absolute.LogsDir, at("@/relative/logs/"));
}

}  // namespace
}  // namespace tavrix
