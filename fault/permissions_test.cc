// Missing rights. The tests run as root and drop to an unprivileged user (nobody) in the child:
// a target directory that user may not write, an archive that user may not read, and an archive
// on a read-only file, which every mode must take as it is and leave as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix::fault {
namespace {

using testkit::kNobody;
using testkit::RunResult;
using testkit::TempDir;

constexpr char kEntryFailure[] =
    "Error occured extracting file. Disk full or access denied?\n  Permission denied\n";

class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
    ::mkdir(pkg.c_str(), 0755);
    WritePackage(pkg, testpkg::FullPackage());
    // Where nobody may write.
    ::mkdir(home.c_str(), 0755);
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
  }

  RunResult Run(std::vector<std::string> args, std::optional<uid_t> user = kNobody) {
    testkit::RunOptions options;
    options.argv = {testkit::InstallProgram()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = pkg;
    options.umask = 022;
    options.dropToUid = user;
    return testkit::Run(options);
  }

  TempDir dir;
  const std::string pkg = dir / "pkg";
  const std::string home = dir / "home";
};

// A directory of root's, mode 0755: nobody may read it but not write into it.
TEST_F(Permissions, TargetWithoutWriteRight) {
  const std::string locked = dir / "locked/";
  MakeInstallation(locked);
  const Tree before = Snapshot(dir.path());

  auto extract = Run({"extract", "*", locked});
  EXPECT_EQ(extract.out, "\nExtracting Mask: \"*\" to \"" + locked + "\"\n\n" +
                             FileLine("Extracting: ", locked + "txd", "ERROR") + "\n\n" +
                             "\nOperations complete\n");
  EXPECT_EQ(extract.err, kEntryFailure);
  EXPECT_EQ(extract.exitCode, 1);

  // The old program is neither replaced nor emptied.
  auto replace = Run({"replace", locked});
  EXPECT_EQ(replace.out, "\nSearching \"" + locked + "\" for files to replace...\n\n" +
                             FileLine("Replacing: ", locked + "txd", "ERROR") + "\n\n" +
                             "\nOperations complete\n\n");
  EXPECT_EQ(replace.err,
            std::string(kEntryFailure) + "Nothing was replaced: the installation is as it was\n");
  EXPECT_EQ(replace.exitCode, 1);

  auto automated = Run({"auto", locked + "bbs"});
  EXPECT_EQ(automated.out,
            "\nTavrix automated installation\n\nBase directory: " + locked + "bbs/\n\n");
  EXPECT_EQ(automated.err, "Unable to create: " + locked + "bbs/\n  Permission denied\n");
  EXPECT_EQ(automated.exitCode, 1);

  EXPECT_EQ(Snapshot(dir.path()), before);
}

// An archive only root may read: nothing can be unpacked, and nothing is.
TEST_F(Permissions, ArchiveWithoutReadRight) {
  ASSERT_EQ(::chmod((pkg + "/install_data.tvx").c_str(), 0600), 0);
  const std::string root = home + "/bbs/";
  MakeInstallation(root);
  ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((root + "txd").c_str(), kNobody, kNobody), 0);
  Tree expected = Snapshot(dir.path());

  auto extract = Run({"extract", "*", home});
  EXPECT_EQ(extract.out, "");
  EXPECT_EQ(extract.err, "Unable to open install_data.tvx\n  Permission denied\n");
  EXPECT_EQ(extract.exitCode, 1);

  auto replace = Run({"replace", root});
  EXPECT_EQ(replace.out, "\nSearching \"" + root + "\" for files to replace...\n\n");
  EXPECT_EQ(replace.err,
            "Unable to open install_data.tvx\n  Permission denied\n"
            "Nothing was replaced: the installation is as it was\n");
  EXPECT_EQ(replace.exitCode, 1);

  // The archive is tried before any directory is made.
  auto automated = Run({"auto", home + "/new"});
  EXPECT_EQ(automated.out,
            "\nTavrix automated installation\n\nBase directory: " + home + "/new/\n\n");
  EXPECT_EQ(automated.err, "Unable to find install_data.tvx\n  Permission denied\n");
  EXPECT_EQ(automated.exitCode, 1);
  EXPECT_EQ(Snapshot(dir.path()), expected);
}

// An archive of mode 0444 installs in every mode, for root and for a user who could not write
// it, and is left exactly as it was.
TEST_F(Permissions, ReadOnlyArchive) {
  const std::string archive = pkg + "/install_data.tvx";
  ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
  struct stat before;
  ASSERT_EQ(::stat(archive.c_str(), &before), 0);
  const Tree package = Snapshot(pkg);

  const struct {
    const char* name;
    std::optional<uid_t> user;
  } kUsers[] = {{"root", std::nullopt}, {"nobody", kNobody}};
  for (const auto& user : kUsers) {
    SCOPED_TRACE(user.name);
    const std::string base = home + "/" + user.name;
    ::mkdir(base.c_str(), 0755);
    ASSERT_EQ(::chown(base.c_str(), kNobody, kNobody), 0);
    MakeInstallation(base + "/bbs/");
    for (const char* path : {"/bbs/", "/bbs/data/", "/bbs/txd", "/bbs/tavrix.dat"}) {
      ASSERT_EQ(::chown((base + path).c_str(), kNobody, kNobody), 0);
    }

    auto extract = Run({"extract", "*", base}, user.user);
    EXPECT_EQ(extract.exitCode, 0) << extract.out;
    EXPECT_EQ(testkit::ReadFile(base + "/sysop.txt"), "sysop guide");

    auto replace = Run({"replace", base + "/bbs"}, user.user);
    EXPECT_EQ(replace.exitCode, 0) << replace.out;
    EXPECT_EQ(testkit::ReadFile(base + "/bbs/data/prompts.dat"), "prompts v2");

    auto automated = Run({"auto", base + "/new"}, user.user);
    EXPECT_EQ(automated.exitCode, 0) << automated.out;
    EXPECT_TRUE(automated.out.ends_with("\nInstallation complete\n")) << automated.out;
  }
  struct stat after;
  ASSERT_EQ(::stat(archive.c_str(), &after), 0);
  EXPECT_EQ(Snapshot(pkg), package);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace tavrix::fault
