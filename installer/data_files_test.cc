#include "installer/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "support/coding.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;
namespace config = layout::config;

// Writes a short string the way the data files hold it, over whatever the field held.
void PutField(std::string& bytes, std::size_t offset, const std::string& text) {
  PutShortString(bytes, offset, layout::kPathCapacity, text);
}

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_.SystemDir = dir_ / "bbs/";
    paths_.DataDir = dir_ / "bbs/data/";
    paths_.LogsDir = dir_ / "bbs/logs/";
    paths_.MsgBaseDir = dir_ / "m/";
    paths_.ThemeDir = dir_ / "bbs/themes/";
    DeriveSystemSubdirectories(paths_);
    ::mkdir(paths_.SystemDir.c_str(), 0755);
    ::mkdir(paths_.DataDir.c_str(), 0755);
  }
  std::string ConfigPath() const { return paths_.SystemDir + "tavrix.dat"; }
  std::string MbasesPath() const { return paths_.DataDir + "mbases.dat"; }
  std::string FbasesPath() const { return paths_.DataDir + "fbases.dat"; }

  testkit::TempDir dir_;
  InstallPaths paths_;
};

// Every field gets its value, only the length byte and the text are written, and every
// other byte of the file (a second record included) is kept.
TEST_F(DataFilesTest, PatchesConfigurationFieldsOnly) {
  const std::string original = testpkg::FilledBytes(2 * config::kRecordSize);
  WriteFile(ConfigPath(), original);
  WriteFile(MbasesPath(), "");
  WriteFile(FbasesPath(), "");

  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8);
    WriteFile(ConfigPath(), original);
    EXPECT_TRUE(UpdateDataFiles(paths_, utf8).empty());
    std::string expected = original;
    PutField(expected, 0, "1.12 A47");
    expected.replace(9, 4, 4, '\0');
    PutField(expected, 17, paths_.SystemDir);
    PutField(expected, 98, paths_.DataDir);
    PutField(expected, 179, paths_.LogsDir);
    PutField(expected, 260, paths_.MsgBaseDir);
    PutField(expected, 341, paths_.ThemeDir);
    PutField(expected, 584, paths_.SemaphoreDir);
    PutField(expected, 665, paths_.EchomailInDir);
    PutField(expected, 746, paths_.EchomailUnsecureDir);
    PutField(expected, 827, paths_.EchomailOutDir);
    expected[1247] = utf8 ? 1 : 0;
    PutField(expected, 4974, paths_.LocalQwkDir);
    PutField(expected, 5055, paths_.LocalQwkDir);
    EXPECT_EQ(ReadFile(ConfigPath()), expected);
  }
}

// Every whole record of the base lists is patched; a partial last record is left alone.
TEST_F(DataFilesTest, PatchesEveryWholeBaseRecord) {
  WriteFile(ConfigPath(), testpkg::FilledBytes(config::kRecordSize));
  const std::string partial = "partial record";
  const std::string mbases = testpkg::FilledBytes(2 * layout::mbases::kRecordSize) + partial;
  const std::string longName(60, 'n');
  const std::string fbases = testpkg::FileBases({"uploads", "", longName}) + partial;
  WriteFile(MbasesPath(), mbases);
  WriteFile(FbasesPath(), fbases);

  EXPECT_TRUE(UpdateDataFiles(paths_, true).empty());

  std::string expectedM = mbases;
  for (std::size_t r = 0; r < 2; ++r) {
    PutField(expectedM, r * layout::mbases::kRecordSize + 179, paths_.MsgBaseDir);
  }
  EXPECT_EQ(ReadFile(MbasesPath()), expectedM);

  std::string expectedF = fbases;
  const std::size_t size = layout::fbases::kRecordSize;
  PutField(expectedF, 0 * size + 424, paths_.SystemDir + "files/uploads/");
  PutField(expectedF, 1 * size + 424, paths_.SystemDir + "files//");
  // A built directory longer than the field keeps its first 80 characters.
  PutField(expectedF, 2 * size + 424, (paths_.SystemDir + "files/" + longName + "/").substr(0, 80));
  EXPECT_EQ(ReadFile(FbasesPath()), expectedF);
}

// The directories to make for the file bases are those the update records; a name that is no
// single level, or a directory that the field cuts short, names none.
TEST_F(DataFilesTest, FileBaseDirectoriesAreTheSingleLevelNamesRecorded) {
  EXPECT_EQ(FileBaseDirectories(paths_), std::vector<std::string>{}) << "no fbases.dat";
  const std::string longName(60, 'n');
  WriteFile(FbasesPath(), testpkg::FileBases({"uploads", "", ".", "..", "a/b", "../up", "utils",
                                              longName, "Big Files", std::string("x\0y", 3)}) +
                              "partial record");
  const std::string files = paths_.SystemDir + "files/";
  EXPECT_EQ(FileBaseDirectories(paths_),
            (std::vector<std::string>{files + "uploads/", files + "utils/", files + "Big Files/"}));
}

TEST_F(DataFilesTest, EmptyBaseListsStayEmpty) {
  WriteFile(ConfigPath(), testpkg::FilledBytes(config::kRecordSize));
  WriteFile(MbasesPath(), "");
  WriteFile(FbasesPath(), "");
  EXPECT_TRUE(UpdateDataFiles(paths_, false).empty());
  EXPECT_EQ(ReadFile(MbasesPath()), "");
  EXPECT_EQ(ReadFile(FbasesPath()), "");
}

// Files that cannot be updated are named; the others are still updated.
TEST_F(DataFilesTest, ReportsFilesItCannotUpdate) {
  // A tavrix.dat shorter than one record is not touched.
  const std::string shortConfig = testpkg::FilledBytes(config::kRecordSize - 1);
  WriteFile(ConfigPath(), shortConfig);
  WriteFile(FbasesPath(), testpkg::FileBases({"uploads"}));
  std::vector<int> reasons;
  std::vector<std::string> failed = UpdateDataFiles(paths_, false, &reasons);
  EXPECT_EQ(failed, (std::vector<std::string>{ConfigPath(), MbasesPath()}));
  // A file cut short has no reason of the system's; an absent one has.
  EXPECT_EQ(reasons, (std::vector<int>{0, ENOENT}));
  EXPECT_EQ(ReadFile(ConfigPath()), shortConfig);
  EXPECT_FALSE(testkit::Exists(MbasesPath())) << "an absent list is not created";
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(FbasesPath()), 424),
            paths_.SystemDir + "files/uploads/");
}

// A data file the process may read but not write is reported, not silently skipped, even in a
// directory where the process could put a new file. Tests run as root, which may write
// anything, so the update runs as an unprivileged user.
TEST_F(DataFilesTest, ReportsReadOnlyFilesForUnprivilegedUser) {
  ASSERT_EQ(::chmod(paths_.SystemDir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(paths_.DataDir.c_str(), 0777), 0);
  const std::string config = testpkg::FilledBytes(config::kRecordSize);
  WriteFile(ConfigPath(), config, 0444);
  WriteFile(MbasesPath(), testpkg::FilledBytes(layout::mbases::kRecordSize), 0666);
  WriteFile(FbasesPath(), "", 0666);
  const int status = testkit::InChild(
      [&] {
        std::vector<int> reasons;
        std::vector<std::string> failed = UpdateDataFiles(paths_, false, &reasons);
        return failed == std::vector<std::string>{ConfigPath()} &&
                       reasons == std::vector<int>{EACCES}
                   ? 0
                   : 1;
      },
      testkit::kNobody);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(ConfigPath()), config);
  EXPECT_EQ(testkit::FileMode(ConfigPath()), 0444u);
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(MbasesPath()), 179), paths_.MsgBaseDir);
}

// Each file becomes a new one under its name, with the old one's owner, group and mode.
TEST_F(DataFilesTest, UpdatedFilesKeepTheirOwnerGroupAndMode) {
  WriteFile(ConfigPath(), testpkg::FilledBytes(config::kRecordSize), 0640);
  WriteFile(MbasesPath(), testpkg::FilledBytes(layout::mbases::kRecordSize), 0600);
  WriteFile(FbasesPath(), testpkg::FileBases({"uploads"}), 0604);
  ASSERT_EQ(::chown(ConfigPath().c_str(), testkit::kNobody, 4242), 0);
  ASSERT_EQ(::chown(MbasesPath().c_str(), 4243, testkit::kNobody), 0);
  EXPECT_TRUE(UpdateDataFiles(paths_, true).empty());
  const struct {
    std::string path;
    mode_t mode;
    uid_t uid;
    gid_t gid;
  } kFiles[] = {{ConfigPath(), 0640, testkit::kNobody, 4242},
                {MbasesPath(), 0600, 4243, testkit::kNobody},
                {FbasesPath(), 0604, 0, 0}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.path);
    struct stat st {};
    ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, f.mode);
    EXPECT_EQ(st.st_uid, f.uid);
    EXPECT_EQ(st.st_gid, f.gid);
  }
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(MbasesPath()), 179), paths_.MsgBaseDir);
  // Nothing but the data files is left in their directories.
  EXPECT_EQ(testkit::ListFiles(paths_.SystemDir),
            (std::vector<std::string>{"data/fbases.dat", "data/mbases.dat", "tavrix.dat"}));
}

// A symbolic link or a FIFO at a data file's name is no data file: it is reported, the link's
// target keeps its bytes and mode, and the update does not stall on the FIFO. The other files
// are still updated.
TEST_F(DataFilesTest, LinksAndFifosAreNotUpdated) {
  const std::string config = testpkg::FilledBytes(config::kRecordSize);
  const std::string mbases = testpkg::FilledBytes(layout::mbases::kRecordSize);
  const std::string fbases = testpkg::FileBases({"uploads"});
  const std::string elsewhere = dir_ / "elsewhere";
  const std::string paths[] = {ConfigPath(), MbasesPath(), FbasesPath()};
  const std::string contents[] = {config, mbases, fbases};
  for (bool fifo : {false, true}) {
    for (std::size_t planted = 0; planted < 3; ++planted) {
      SCOPED_TRACE(paths[planted] + (fifo ? " FIFO" : " link"));
      for (std::size_t i = 0; i < 3; ++i) {
        ::unlink(paths[i].c_str());
        if (i != planted) WriteFile(paths[i], contents[i]);
      }
      WriteFile(elsewhere, contents[planted], 0600);
      if (fifo) {
        ASSERT_EQ(::mkfifo(paths[planted].c_str(), 0666), 0);
      } else {
        ASSERT_EQ(::symlink(elsewhere.c_str(), paths[planted].c_str()), 0);
      }
      const int status = testkit::InChild([&] {
        ::alarm(10);
        std::vector<int> reasons;
        const bool failedAlone =
            UpdateDataFiles(paths_, true, &reasons) == std::vector<std::string>{paths[planted]};
        // A link is refused as an open that does not follow it; a FIFO has no reason to give.
        return failedAlone && reasons == std::vector<int>{fifo ? 0 : ELOOP} ? 0 : 1;
      });
      EXPECT_EQ(status, 0);
      struct stat st {};
      ASSERT_EQ(::lstat(paths[planted].c_str(), &st), 0);
      EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true);
      EXPECT_EQ(ReadFile(elsewhere), contents[planted]);
      EXPECT_EQ(testkit::FileMode(elsewhere), 0600u);
      for (std::size_t i = 0; i < 3; ++i) {
        if (i != planted) {
          EXPECT_NE(ReadFile(paths[i]), contents[i]) << paths[i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrix
