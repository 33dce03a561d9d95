// A package whose checksum file is beside it, in each console mode: a changed byte anywhere in
// the archive, or a checksum file that holds no checksum of it, is refused before anything is
// written, with exit code 1 and the two lines on standard error. The checksum files here are
// written by the operator's own tool, sha256sum, not by the installer's code.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/format.h"
#include "fault/fault_kit.h"
#include "testkit/test_package.h"

namespace tavrix::fault {
namespace {

using testkit::TempDir;

constexpr char kMismatch[] =
    "Damaged archive: install_data.tvx\n"
    "  its SHA-256 does not match install_data.tvx.sha256\n";
constexpr char kUnusable[] = "Unusable checksum file: install_data.tvx.sha256\n  ";

// The checksum line that sha256sum writes for the package's archive.
std::string Sha256sumOf(const std::string& pkg) {
  testkit::RunOptions options;
  options.argv = {"/usr/bin/sha256sum", "install_data.tvx"};
  options.cwd = pkg;
  const testkit::RunResult run = testkit::Run(options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

struct Mode {
  const char* name;
  std::function<void(const std::string& target)> prepare;
  std::function<std::vector<std::string>(const std::string& target)> args;
};

const Mode kModes[] = {
    {"auto", [](const std::string&) {},
     [](const std::string& t) {
       return std::vector<std::string>{"auto", t};
     }},
    {"extract", [](const std::string& t) { ::mkdir(t.c_str(), 0755); },
     [](const std::string& t) {
       return std::vector<std::string>{"extract", "*", t};
     }},
    {"replace", [](const std::string& t) { MakeInstallation(t + "/"); },
     [](const std::string& t) {
       return std::vector<std::string>{"replace", t};
     }},
};

constexpr std::string_view kNothingReplaced = "Nothing was replaced: the installation is as it was";

class ChangedPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(pkg.c_str(), 0755), 0);
    bytes = testpkg::FullPackage().Bytes();
    WritePackage(pkg, testpkg::FullPackage());
    line = Sha256sumOf(pkg);
    ASSERT_EQ(line.size(), 64u + 2 + 16 + 1) << line;
  }

  // Runs every mode on the package as it stands; each must refuse with `err` and leave both the
  // package and its target as they were.
  void ExpectRefusedInEveryMode(const std::string& err) {
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(mode.name);
      const std::string target = dir / mode.name;
      mode.prepare(target);
      const Tree before = Snapshot(dir.path());
      const testkit::RunResult run = testpkg::RunInstaller(pkg, mode.args(target));
      EXPECT_EQ(run.exitCode, 1);
      // Replace adds that the installation is as it was.
      const std::string tail =
          mode.name == std::string_view("replace") ? std::string(kNothingReplaced) + "\n" : "";
      EXPECT_EQ(run.err, err + tail);
      EXPECT_EQ(run.out.find("Damaged"), std::string::npos) << run.out;
      EXPECT_EQ(Snapshot(dir.path()), before);
    }
  }

  TempDir dir;
  const std::string pkg = dir / "pkg";
  const std::string sums = pkg + "/install_data.tvx.sha256";
  std::string bytes;
  std::string line;
};

TEST_F(ChangedPackage, AChangedByteIsRefusedBeforeAnythingIsWritten) {
  testkit::WriteFile(sums, line);
  const std::size_t firstData = tvx::kHeaderSize + tvx::kEntryHeaderSize;
  const struct {
    const char* name;
    std::size_t at;
  } kBytes[] = {
      {"first byte of the data", firstData},
      {"a byte in the middle", bytes.size() / 2},
      {"last byte", bytes.size() - 1},
      {"the first entry's size", tvx::kHeaderSize + tvx::kEntrySizeOffset},
      {"the file header's reserved bytes", tvx::kHeaderReservedOffset},
  };
  for (const auto& c : kBytes) {
    SCOPED_TRACE(c.name);
    std::string changed = bytes;
    changed[c.at] = static_cast<char>(changed[c.at] ^ 0x20);
    testkit::WriteFile(pkg + "/install_data.tvx", changed);
    ExpectRefusedInEveryMode(kMismatch);
  }
}

TEST_F(ChangedPackage, AnUnusableChecksumFileIsRefused) {
  const struct {
    const char* name;
    std::string text;  // of the file; "/" makes a directory of it
    std::string reason;
  } kFiles[] = {
      {"empty", "", "it is empty"},
      {"a digit short", line.substr(1), "its digest is 63 characters long, not 64"},
      {"not hex", "x" + line.substr(1), "its digest holds \"x\", which is no hexadecimal digit"},
      {"another file's name", line.substr(0, 66) + "install_data.tar\n",
       "it names \"install_data.tar\", not install_data.tvx"},
      {"a directory", "/", "it is a directory"},
  };
  for (const auto& c : kFiles) {
    SCOPED_TRACE(c.name);
    ::unlink(sums.c_str());
    if (c.text == "/") {
      ASSERT_EQ(::mkdir(sums.c_str(), 0755), 0);
    } else {
      testkit::WriteFile(sums, c.text);
    }
    ExpectRefusedInEveryMode(kUnusable + c.reason + "\n");
    if (c.text == "/") {
      ASSERT_EQ(::rmdir(sums.c_str()), 0);
    }
  }
}

// What sha256sum -c accepts, the installer accepts: digits in upper case, and the checksum file
// reached through a symbolic link. Without the file the package installs as it always did.
TEST_F(ChangedPackage, ASoundPackageInstalls) {
  std::string upper = line;
  for (std::size_t i = 0; i < 64; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  const struct {
    const char* name;
    std::function<void()> setUp;
  } kCases[] = {
      {"as sha256sum wrote it", [&] { testkit::WriteFile(sums, line); }},
      {"upper-case digits", [&] { testkit::WriteFile(sums, upper); }},
      {"a link to a sound file",
       [&] {
         testkit::WriteFile(dir / "kept.sha256", line);
         ASSERT_EQ(::symlink((dir / "kept.sha256").c_str(), sums.c_str()), 0);
       }},
      {"no checksum file", [] {}},
  };
  int round = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ::unlink(sums.c_str());
    c.setUp();
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(mode.name);
      const std::string target = dir / (mode.name + std::to_string(++round));
      mode.prepare(target);
      const testkit::RunResult run = testpkg::RunInstaller(pkg, mode.args(target));
      EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
}  // namespace tavrix::fault
