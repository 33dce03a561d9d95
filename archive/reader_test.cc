#include "archive/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/check.h"
#include "archive/entry_writer.h"
#include "archive/format.h"
#include "support/stop_signal.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"

namespace tavrix {
namespace {

using testkit::ArchiveBuilder;
using Entry = ArchiveBuilder::Entry;
using testkit::InChild;
using testkit::Pattern;
using testkit::ScopedUmask;

struct WalkResult {
  std::vector<std::string> found;
  bool damaged = false;
};

// Leaves room for three more descriptors, the archive's, a target's directory and the target,
// and none for the pipe that the reader would move larger entries through. For a child process.
void LeaveNoDescriptorsForAPipe() {
  for (int fd = 0, unused = 0;; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ++unused == 3) {
      const rlimit limit{static_cast<rlim_t>(fd) + 1, static_cast<rlim_t>(fd) + 1};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      return;
    }
  }
}

// A directory on /dev/shm for the test's lifetime, when that is another file system than the
// test's own: the kernel copies no data between two file systems, so extraction into it moves
// every block through the reader's buffer.
class OtherFileSystemDir {
 public:
  explicit OtherFileSystemDir(const std::string& near) {
    struct stat here, there;
    if (::stat(near.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev) {
      return;
    }
    char pattern[] = "/dev/shm/tavrix-test-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~OtherFileSystemDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
  // Empty when there is no such file system.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ReaderTest : public ::testing::Test {
 protected:
  // Writes the archive as pkg.tvx and returns the base name to open it by.
  std::string Put(std::string_view bytes) {
    testkit::WriteFile(dir_ / "pkg.tvx", bytes);
    return dir_ / "pkg";
  }
  std::string Put(const ArchiveBuilder& builder) { return Put(builder.Bytes()); }

  // Opens the archive for group and answers every entry found with SkipEntry; with mapped, by
  // the map that the structure check makes of it.
  WalkResult Walk(std::string_view bytes, std::string_view group, bool mapped = false) {
    WalkResult result;
    const std::string base = Put(bytes);
    ArchiveMap map;
    if (mapped) {
      EXPECT_EQ(CheckArchive(base, &map), ArchiveCheck::kSound);
    }
    ArchiveReader reader;
    EXPECT_TRUE(reader.OpenArchive(base, group, mapped ? &map : nullptr));
    while (reader.FindNextEntry()) {
      result.found.push_back(reader.CurrentEntry().FileName);
      reader.SkipEntry();
    }
    result.damaged = reader.Damaged();
    // A walk that ended stays ended.
    EXPECT_FALSE(reader.FindNextEntry());
    EXPECT_EQ(reader.Damaged(), result.damaged);
    return result;
  }

  // Target directories, each ending in "/": beside the archive, where the kernel copies the
  // data, and on another file system when there is one, where the reader's buffer does.
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets{dir_.path() + "/"};
    if (!otherFs_.path().empty()) targets.push_back(otherFs_.path() + "/");
    return targets;
  }

  // The files in a target directory, hidden ones included, leaving out the archive.
  static std::vector<std::string> FilesIn(const std::string& target) {
    std::vector<std::string> files = testkit::ListFiles(target);
    std::erase(files, "pkg.tvx");
    return files;
  }

  testkit::TempDir dir_;
  OtherFileSystemDir otherFs_{dir_.path()};
};

TEST_F(ReaderTest, OpenChecksTheFileHeader) {
  const std::string valid = ArchiveBuilder().Bytes();
  std::string badSignature = valid;
  badSignature[tvx::kHeaderSignatureOffset + 3] = 'Y';
  std::string badLengthByte = valid;
  badLengthByte[tvx::kHeaderSignatureOffset] = 5;
  std::string reservedSet = valid;
  reservedSet.replace(tvx::kHeaderReservedOffset, 4, "\xFF\xFF\xFF\xFF");
  struct Case {
    const char* label;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"header only", valid, true},
      {"reserved bytes set", reservedSet, true},
      {"empty file", "", false},
      {"one byte short", valid.substr(0, tvx::kHeaderSize - 1), false},
      {"wrong signature letter", badSignature, false},
      {"wrong signature length byte", badLengthByte, false},
      {"version 2", ArchiveBuilder().Version(2).Bytes(), false},
      {"version 4", ArchiveBuilder().Version(4).Bytes(), false},
      {"version 3 in the high byte", ArchiveBuilder().Version(0x0300).Bytes(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ArchiveReader reader;
    EXPECT_EQ(reader.OpenArchive(Put(c.bytes), "ALL"), c.opens);
    EXPECT_EQ(reader.IsOpen(), c.opens);
    // An archive holding no entries ends cleanly at the first search.
    EXPECT_FALSE(reader.FindNextEntry());
    EXPECT_FALSE(reader.Damaged());
  }
}

TEST_F(ReaderTest, OpenFailsForMissingFileAndDirectory) {
  ArchiveReader reader;
  EXPECT_FALSE(reader.OpenArchive(dir_ / "absent", "ALL"));
  ASSERT_EQ(::mkdir((dir_ / "dir.tvx").c_str(), 0755), 0);
  EXPECT_FALSE(reader.OpenArchive(dir_ / "dir", "ALL"));
  EXPECT_FALSE(reader.IsOpen());
}

TEST_F(ReaderTest, GroupSearchIsExactAndAllMeansEveryEntry) {
  const std::string bytes = ArchiveBuilder()
                                .Add("a", "ROOT", "1")
                                .Add("b", "DATA", "22")
                                .Add("c", "all", "333")
                                .Add("d", "ROOT", "")
                                .Add("e", "", "55555")
                                .Bytes();
  struct Case {
    const char* group;
    std::vector<std::string> found;
  } cases[] = {
      {"ALL", {"a", "b", "c", "d", "e"}},
      {"ROOT", {"a", "d"}},
      {"all", {"c"}},
      {"Root", {}},
      {"MENUS", {}},
      {"", {"e"}},
  };
  for (const Case& c : cases) {
    for (bool mapped : {false, true}) {
      SCOPED_TRACE(std::string(c.group) + (mapped ? " by the map" : ""));
      WalkResult walk = Walk(bytes, c.group, mapped);
      EXPECT_EQ(walk.found, c.found);
      EXPECT_FALSE(walk.damaged);
    }
  }
}

TEST_F(ReaderTest, FoundEntriesAreExtractedWithTheirOwnBytes) {
  // The entries between the found ones are passed over inside the search.
  const std::string bytes = ArchiveBuilder()
                                .Add("skip1", "DOCS", Pattern(70000))
                                .Add("one", "TEXT", "first")
                                .Add("skip2", "DOCS", "x")
                                .Add("two", "TEXT", Pattern(1000))
                                .Bytes();
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(Put(bytes), "TEXT"));
  ASSERT_TRUE(reader.FindNextEntry());
  EXPECT_EQ(reader.CurrentEntry().FileName, "one");
  EXPECT_EQ(reader.CurrentEntry().GroupName, "TEXT");
  EXPECT_EQ(reader.CurrentEntry().FileSize, 5);
  EXPECT_EQ(writer.Extract(reader, dir_.path() + "/").Outcome, EntryOutcome::kDone);
  ASSERT_TRUE(reader.FindNextEntry());
  EXPECT_EQ(writer.Extract(reader, dir_.path() + "/").Outcome, EntryOutcome::kDone);
  EXPECT_FALSE(reader.FindNextEntry());
  EXPECT_FALSE(reader.Damaged());
  EXPECT_EQ(testkit::ReadFile(dir_ / "one"), "first");
  EXPECT_EQ(testkit::ReadFile(dir_ / "two"), Pattern(1000));
  EXPECT_FALSE(testkit::Exists(dir_ / "skip1"));
}

TEST_F(ReaderTest, DamageEndsTheWalkAndIsToldApartFromTheCleanEnd) {
  const std::string two = ArchiveBuilder().Add("a", "ROOT", "aa").Add("b", "DATA", "bbb").Bytes();
  auto entry = [](ArchiveBuilder::Entry e) {
    return ArchiveBuilder().Add("a", "ROOT", "aa").Add(e);
  };
  auto longName = Entry(std::string(80, 'n'), "x");
  auto longGroup = Entry("g", "x", [](auto& e) { e.group = "SCRIPT"; });
  auto nameLen81 = Entry("n", "x", [](auto& e) { e.nameLenOverride = 81; });
  // Empty data: a sound entry directly follows it, which the ended walk must not find.
  auto groupLen7 = Entry("g", "", [](auto& e) { e.groupLenOverride = 7; });
  auto minusOne = Entry("m", "x", [](auto& e) { e.sizeOverride = -1; });
  auto mostNegative = Entry("m", "", [](auto& e) { e.sizeOverride = INT32_MIN; });
  auto noSignature = Entry("s", "x", [](auto& e) { e.badSignature = true; });
  auto cutShort = Entry("c", "xyz", [](auto& e) { e.sizeOverride = 4; });
  auto cutShortLarge = Entry("c", "xyz", [](auto& e) { e.sizeOverride = INT32_MAX; });
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> foundByAll;  // with group "ALL", each entry skipped by SkipEntry
    bool damaged;
  } cases[] = {
      {"two entries", two, {"a", "b"}, false},
      {"80-byte name", entry(longName).Bytes(), {"a", std::string(80, 'n')}, false},
      {"6-byte group", entry(longGroup).Bytes(), {"a", "g"}, false},
      {"header cut to 1 byte", two + "\x04", {"a", "b"}, true},
      {"header cut to 97 bytes",
       two + two.substr(tvx::kHeaderSize, tvx::kEntryHeaderSize - 1),
       {"a", "b"},
       true},
      {"trailing bytes without signature", two + std::string(200, 'z'), {"a", "b"}, true},
      {"entry without signature", entry(noSignature).Add("b", "DATA", "b").Bytes(), {"a"}, true},
      {"name length 81", entry(nameLen81).Bytes(), {"a"}, true},
      {"group length 7", entry(groupLen7).Add("b", "DATA", "b").Bytes(), {"a"}, true},
      {"size -1", entry(minusOne).Bytes(), {"a"}, true},
      {"most negative size", entry(mostNegative).Bytes(), {"a"}, true},
      {"data one byte short", entry(cutShort).Bytes(), {"a", "c"}, true},
      {"data far past the end", entry(cutShortLarge).Bytes(), {"a", "c"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WalkResult all = Walk(c.bytes, "ALL");
    EXPECT_EQ(all.found, c.foundByAll);
    EXPECT_EQ(all.damaged, c.damaged);
    // A group that no entry carries passes over every entry inside FindNextEntry.
    WalkResult none = Walk(c.bytes, "NONE");
    EXPECT_TRUE(none.found.empty());
    EXPECT_EQ(none.damaged, c.damaged);
  }
}

// Within one file system the kernel copies small entries and splices larger ones through a
// pipe; across file systems small entries go through the buffer. Without a pipe, larger
// entries take the kernel's copy, or across file systems the buffer.
TEST_F(ReaderTest, ExtractWritesEveryBlockSize) {
  const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 17, 600000};
  ArchiveBuilder builder;
  for (std::size_t size : sizes) builder.Add("f" + std::to_string(size), "ROOT", Pattern(size));
  const std::string base = Put(builder);
  for (const std::string& target : Targets()) {
    for (bool pipe : {true, false}) {
      SCOPED_TRACE(target + (pipe ? "" : " without a pipe"));
      int code = InChild([&] {
        if (!pipe) LeaveNoDescriptorsForAPipe();
        ArchiveReader reader;
        EntryWriter writer;
        if (!reader.OpenArchive(base, "ROOT")) return 1;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
          if (!reader.FindNextEntry() ||
              writer.Extract(reader, target).Outcome != EntryOutcome::kDone)
            return 2;
          if (reader.RestOfData().Size != 0) return 3;
        }
        return reader.FindNextEntry() || reader.Damaged() ? 4 : 0;
      });
      EXPECT_EQ(code, 0);
      for (std::size_t size : sizes) {
        const std::string path = target + "f" + std::to_string(size);
        EXPECT_EQ(testkit::ReadFile(path), Pattern(size)) << size;
        ::unlink(path.c_str());
      }
    }
  }
}

TEST_F(ReaderTest, ExtractReplacesAnExistingFileAndKeepsItsMode) {
  testkit::WriteFile(dir_ / "plain", "old and longer contents", 0600);
  testkit::WriteFile(dir_ / "prog", "old program", 0600);
  ScopedUmask mask(077);
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder()
                                         .Add("plain", "ROOT", "new")
                                         .Add("prog", "ROOT", "#!/bin/sh\n", true)
                                         .Add("empty", "ROOT", "", true)),
                                 "ALL"));
  while (reader.FindNextEntry())
    ASSERT_EQ(writer.Extract(reader, dir_.path() + "/").Outcome, EntryOutcome::kDone);
  EXPECT_EQ(testkit::ReadFile(dir_ / "plain"), "new");
  EXPECT_EQ(testkit::FileMode(dir_ / "plain"), 0600u);
  // Executable entries get 0777 less the umask whatever the file's old mode.
  EXPECT_EQ(testkit::ReadFile(dir_ / "prog"), "#!/bin/sh\n");
  EXPECT_EQ(testkit::FileMode(dir_ / "prog"), 0700u);
  EXPECT_EQ(testkit::ReadFile(dir_ / "empty"), "");
  EXPECT_EQ(testkit::FileMode(dir_ / "empty"), 0700u);
}

TEST_F(ReaderTest, NewFilesGetTheUmaskedMode) {
  ScopedUmask mask(027);
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder().Add("new", "ROOT", "x")), "ALL"));
  ASSERT_TRUE(reader.FindNextEntry());
  ASSERT_EQ(writer.Extract(reader, dir_.path() + "/").Outcome, EntryOutcome::kDone);
  EXPECT_EQ(testkit::FileMode(dir_ / "new"), 0640u);
}

TEST_F(ReaderTest, DirectoryIsJoinedToTheNameAsGiven) {
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder().Add("name", "ROOT", "x")), "ALL"));
  ASSERT_TRUE(reader.FindNextEntry());
  ASSERT_EQ(writer.Extract(reader, dir_ / "sub").Outcome, EntryOutcome::kDone);
  EXPECT_EQ(testkit::ReadFile(dir_ / "subname"), "x");
  EXPECT_TRUE(testkit::ListFiles(dir_ / "sub").empty());
}

TEST_F(ReaderTest, UnsafeNamesAreNeverWritten) {
  ASSERT_EQ(::mkdir((dir_ / "out").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ / "out/sub").c_str(), 0755), 0);
  struct Case {
    std::string name;
    bool written;
  } cases[] = {
      {"", false},
      {".", false},
      {"..", false},
      {"../escaped", false},
      {"sub/inner", false},
      {"/abs", false},
      {std::string("cut\0tail", 8), false},
      {"...", true},
      {".hidden", true},
      {"back\\slash", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveReader reader;
    EntryWriter writer;
    ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder().Add(c.name, "ROOT", "data")), "ALL"));
    ASSERT_TRUE(reader.FindNextEntry());
    EXPECT_EQ(reader.CurrentEntry().FileName, c.name);
    EXPECT_EQ(writer.Extract(reader, dir_ / "out/").Outcome == EntryOutcome::kDone, c.written);
    if (c.written) {
      EXPECT_EQ(testkit::ReadFile(dir_ / ("out/" + c.name)), "data");
      ASSERT_EQ(::unlink((dir_ / ("out/" + c.name)).c_str()), 0);
    }
  }
  // Nothing was made anywhere: only the archive itself is left.
  EXPECT_EQ(testkit::ListFiles(dir_.path()), std::vector<std::string>{"pkg.tvx"});
}

TEST_F(ReaderTest, FailedCreateLeavesThePositionAtTheData) {
  const std::string missing = dir_ / "missing/";
  // A directory at the target's name is not written into, nor is anything read for it.
  ASSERT_EQ(::mkdir((dir_ / "a").c_str(), 0750), 0);
  testkit::WriteFile(dir_ / "a/inside", "kept");
  // Data left unread is taken for the next header: no signature there, so the walk is damaged.
  for (const std::string& directory : {missing, dir_.path() + "/"}) {
    SCOPED_TRACE(directory);
    ArchiveReader reader;
    EntryWriter writer;
    ASSERT_TRUE(reader.OpenArchive(
        Put(ArchiveBuilder().Add("a", "ROOT", "data").Add("b", "ROOT", "b")), "ALL"));
    ASSERT_TRUE(reader.FindNextEntry());
    EXPECT_NE(writer.Extract(reader, directory).Outcome, EntryOutcome::kDone);
    EXPECT_EQ(reader.CurrentEntry().FileSize, 4);
    EXPECT_FALSE(reader.FindNextEntry());
    EXPECT_TRUE(reader.Damaged());
  }
  EXPECT_EQ(testkit::FileMode(dir_ / "a"), 0750u);
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"a/inside"});
  EXPECT_EQ(testkit::ReadFile(dir_ / "a/inside"), "kept");
  // An empty entry leaves nothing unread, so the next entry is still found.
  {
    ArchiveReader reader;
    EntryWriter writer;
    ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder().Add("a", "ROOT", "").Add("b", "ROOT", "b")),
                                   "ALL"));
    ASSERT_TRUE(reader.FindNextEntry());
    EXPECT_NE(writer.Extract(reader, missing).Outcome, EntryOutcome::kDone);
    ASSERT_TRUE(reader.FindNextEntry());
    EXPECT_EQ(reader.CurrentEntry().FileName, "b");
  }
}

// An entry cut short leaves its name as it was: absent, or with the old file's bytes and mode.
TEST_F(ReaderTest, DataCutShortLeavesTheTargetAsItWas) {
  auto cut = Entry("big", Pattern(70000), [](auto& e) { e.sizeOverride = 100000; });
  const std::string base = Put(ArchiveBuilder().Add(cut));
  for (const std::string& target : Targets()) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(target + (existing ? " over an existing file" : ""));
      if (existing) testkit::WriteFile(target + "big", "old big", 0640);
      ArchiveReader reader;
      EntryWriter writer;
      ASSERT_TRUE(reader.OpenArchive(base, "ALL"));
      ASSERT_TRUE(reader.FindNextEntry());
      EXPECT_NE(writer.Extract(reader, target).Outcome, EntryOutcome::kDone);
      if (existing) {
        EXPECT_EQ(testkit::ReadFile(target + "big"), "old big");
        EXPECT_EQ(testkit::FileMode(target + "big"), 0640u);
      }
      EXPECT_EQ(FilesIn(target),
                existing ? std::vector<std::string>{"big"} : std::vector<std::string>{});
      // The end of the file follows, but inside an entry's data: that is damage.
      EXPECT_FALSE(reader.FindNextEntry());
      EXPECT_TRUE(reader.Damaged());
    }
  }
}

TEST_F(ReaderTest, ShortWriteFailsTheExtraction) {
  const std::string base = Put(ArchiveBuilder().Add("big", "ROOT", Pattern(70000)));
  const std::string directory = dir_.path() + "/";
  testkit::WriteFile(dir_ / "big", "old big");
  int code = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ArchiveReader reader;
    EntryWriter writer;
    if (!reader.OpenArchive(base, "ALL") || !reader.FindNextEntry()) return 1;
    if (writer.Extract(reader, directory).Outcome == EntryOutcome::kDone) return 2;
    // The rest of the entry is not skipped: the next search lands inside its data.
    if (reader.FindNextEntry() || !reader.Damaged()) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testkit::ReadFile(dir_ / "big"), "old big");
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"big"});
}

// The big entry's data holds entry headers at its block boundaries, so the next search, which
// reads where the failed extraction left the read position, names that position.
TEST_F(ReaderTest, FailedWriteLeavesThePositionAfterItsBlock) {
  constexpr std::size_t kBlock = ArchiveReader::kBlockSize;
  const std::string small = Pattern(50000);
  std::string big = Pattern(3 * kBlock + 500);
  for (std::size_t block = 0; block <= 3; ++block) {
    const std::string header = ArchiveBuilder()
                                   .Add("at-" + std::to_string(block), "ROOT", "")
                                   .Bytes()
                                   .substr(tvx::kHeaderSize);
    big.replace(block * kBlock, header.size(), header);
  }
  const std::string base = Put(ArchiveBuilder()
                                   .Add("small", "ROOT", small)
                                   .Add("big", "ROOT", big)
                                   .Add("next", "ROOT", "n"));
  struct Case {
    const char* label;
    const char* entry;
    rlim_t sizeLimit;
    const char* foundNext;
  } cases[] = {
      // One block, the last: the next entry header follows it directly.
      {"inside a small entry", "small", 1000, "big"},
      {"no byte fits", "big", 0, "at-1"},
      {"inside the first block", "big", 1000, "at-1"},
      {"after the first block", "big", kBlock, "at-2"},
      {"inside the third block", "big", 2 * kBlock + 1, "at-3"},
      {"inside the last, short block", "big", 3 * kBlock + 100, "next"},
  };
  for (const std::string& target : Targets()) {
    for (bool pipe : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(target + (pipe ? " " : " without a pipe ") + c.label);
        int code = InChild([&] {
          std::signal(SIGXFSZ, SIG_IGN);
          rlimit limit{c.sizeLimit, c.sizeLimit};
          ::setrlimit(RLIMIT_FSIZE, &limit);
          if (!pipe) LeaveNoDescriptorsForAPipe();
          ArchiveReader reader;
          EntryWriter writer;
          if (!reader.OpenArchive(base, "ALL")) return 1;
          while (reader.FindNextEntry() && reader.CurrentEntry().FileName != c.entry) {
            reader.SkipEntry();
          }
          if (writer.Extract(reader, target).Outcome == EntryOutcome::kDone) return 2;
          // A full disk is no damage of the archive.
          if (reader.Damaged()) return 3;
          if (!reader.FindNextEntry()) return 4;
          return reader.CurrentEntry().FileName == c.foundNext ? 0 : 5;
        });
        EXPECT_EQ(code, 0);
        // Nothing of the failed file stays.
        EXPECT_EQ(FilesIn(target), std::vector<std::string>{});
      }
    }
  }
}

// Each way an extraction ends is named once, with the errno value where a write failed.
TEST_F(ReaderTest, ExtractNamesHowItEnded) {
  auto cut = Entry("cut", "xyz", [](auto& e) { e.sizeOverride = 4; });
  const std::string base = Put(ArchiveBuilder()
                                   .Add("../up", "ROOT", "x")
                                   .Add("small", "ROOT", "s")
                                   .Add("big", "ROOT", Pattern(70000))
                                   .Add(cut));
  const std::string directory = dir_.path() + "/";
  struct Case {
    const char* label;
    const char* entry;
    std::string directory;
    rlim_t sizeLimit;
    bool stopSignal;
    EntryOutcome outcome;
    int error;
  } cases[] = {
      {"done", "small", directory, RLIM_INFINITY, false, EntryOutcome::kDone, 0},
      {"unsafe name", "../up", directory, RLIM_INFINITY, false, EntryOutcome::kWriteFailed, 0},
      {"no directory", "small", dir_ / "missing/", RLIM_INFINITY, false, EntryOutcome::kWriteFailed,
       ENOENT},
      {"disk full", "big", directory, 1000, false, EntryOutcome::kWriteFailed, EFBIG},
      {"data cut short", "cut", directory, RLIM_INFINITY, false, EntryOutcome::kDamaged, 0},
      {"stop signal, small entry", "small", directory, RLIM_INFINITY, true, EntryOutcome::kStopped,
       0},
      {"stop signal, big entry", "big", directory, RLIM_INFINITY, true, EntryOutcome::kStopped, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int code = InChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.sizeLimit, c.sizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      if (c.stopSignal) RecordStopSignal(SIGTERM);
      ArchiveReader reader;
      EntryWriter writer;
      if (!reader.OpenArchive(base, "ALL")) return 1;
      while (reader.FindNextEntry() && reader.CurrentEntry().FileName != c.entry) {
        reader.SkipEntry();
      }
      const EntryResult result = writer.Extract(reader, c.directory);
      if (result.Outcome != c.outcome) return 2;
      if (result.Error != c.error) return 3;
      // The name was free, so the file is new.
      if (result.TookFreeName != (c.outcome == EntryOutcome::kDone)) return 4;
      return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FilesIn(dir_.path()), c.outcome == EntryOutcome::kDone
                                        ? std::vector<std::string>{"small"}
                                        : std::vector<std::string>{});
    ::unlink((dir_ / "small").c_str());
  }
}

// Stage leaves the new file under a hidden name beside its target, which keeps what it held.
TEST_F(ReaderTest, StageLeavesTheTargetAsItWas) {
  testkit::WriteFile(dir_ / "prog", "old");
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder().Add("prog", "ROOT", "new")), "ALL"));
  ASSERT_TRUE(reader.FindNextEntry());
  StagedFile staged;
  const EntryResult result = writer.Stage(reader, dir_.path() + "/", staged);
  EXPECT_EQ(result.Outcome, EntryOutcome::kDone);
  EXPECT_FALSE(result.TookFreeName);
  EXPECT_EQ(staged.Name, "prog");
  EXPECT_EQ(testkit::ReadFile(dir_ / "prog"), "old");
  EXPECT_EQ(testkit::ReadFile(dir_ / staged.Hidden), "new");
  ::unlinkat(staged.Directory.get(), staged.Hidden.c_str(), 0);
}

TEST_F(ReaderTest, ReadOnlyArchiveWorksForAnUnprivilegedUser) {
  const std::string base = Put(ArchiveBuilder().Add("prog", "ROOT", "#!/bin/sh\n", true));
  ASSERT_EQ(::chmod((base + ".tvx").c_str(), 0444), 0);
  const std::string out = dir_ / "out";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(::chown(out.c_str(), testkit::kNobody, testkit::kNobody), 0);
  int code = InChild([&] {
    if (::setgid(testkit::kNobody) != 0 || ::setuid(testkit::kNobody) != 0) return 10;
    ArchiveReader reader;
    EntryWriter writer;
    if (!reader.OpenArchive(base, "ALL")) return 1;
    if (!reader.FindNextEntry() || writer.Extract(reader, out + "/").Outcome != EntryOutcome::kDone)
      return 2;
    if (reader.FindNextEntry() || reader.Damaged()) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testkit::ReadFile(out + "/prog"), "#!/bin/sh\n");
}

TEST_F(ReaderTest, OpeningAgainStartsANewWalk) {
  const std::string first = dir_ / "first";
  testkit::WriteFile(first + ".tvx",
                     ArchiveBuilder().Add("f1", "ROOT", "1").Add("f2", "ROOT", "2").Bytes());
  const std::string second = Put(ArchiveBuilder().Add("s1", "DATA", "1"));
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(first, "ROOT"));
  ASSERT_TRUE(reader.FindNextEntry());
  ASSERT_TRUE(reader.OpenArchive(first, "ROOT"));
  ASSERT_TRUE(reader.FindNextEntry());
  EXPECT_EQ(reader.CurrentEntry().FileName, "f1");
  // Without a close in between, the old walk is dropped for the new archive and group.
  ASSERT_TRUE(reader.OpenArchive(second, "DATA"));
  ASSERT_TRUE(reader.FindNextEntry());
  EXPECT_EQ(reader.CurrentEntry().FileName, "s1");
  // A failed open leaves nothing open.
  EXPECT_FALSE(reader.OpenArchive(dir_ / "absent", "ALL"));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(reader.FindNextEntry());
  EXPECT_NE(writer.Extract(reader, dir_.path() + "/").Outcome, EntryOutcome::kDone);
}

TEST_F(ReaderTest, CloseIsHarmlessWhenNothingIsOpen) {
  ArchiveReader reader;
  reader.CloseArchive();
  ASSERT_TRUE(reader.OpenArchive(Put(ArchiveBuilder().Add("a", "ROOT", "1")), "ALL"));
  reader.CloseArchive();
  reader.CloseArchive();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(reader.FindNextEntry());
  EXPECT_FALSE(reader.Damaged());
}

}  // namespace
}  // namespace tavrix
