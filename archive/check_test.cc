#include "archive/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/entry_writer.h"
#include "archive/format.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using testkit::ArchiveBuilder;
using Entry = ArchiveBuilder::Entry;

// Runs the check on bytes written as archive.tvx in a fresh directory.
class CheckArchiveTest : public ::testing::Test {
 protected:
  ArchiveCheck Check(const std::string& bytes) {
    testkit::WriteFile(dir_ / "archive.tvx", bytes);
    return CheckArchive(dir_ / "archive");
  }
  testkit::TempDir dir_;
};

TEST_F(CheckArchiveTest, JudgesTheWholeStructure) {
  const std::string two = ArchiveBuilder().Add("a", "ROOT", "aa").Add("b", "DATA", "b").Bytes();
  const struct {
    const char* name;
    std::string bytes;
    ArchiveCheck expected;
  } kCases[] = {
      {"two entries", two, ArchiveCheck::kSound},
      {"no entries", ArchiveBuilder().Bytes(), ArchiveCheck::kSound},
      {"empty last entry", ArchiveBuilder().Add("a", "ROOT", "").Bytes(), ArchiveCheck::kSound},
      {"empty file", "", ArchiveCheck::kUnopenable},
      {"header cut short", two.substr(0, tvx::kHeaderSize - 1), ArchiveCheck::kUnopenable},
      {"wrong version", ArchiveBuilder().Version(2).Bytes(), ArchiveCheck::kUnopenable},
      {"last data cut short", two.substr(0, two.size() - 1), ArchiveCheck::kDamaged},
      {"entry header cut short", two.substr(0, tvx::kHeaderSize + 1), ArchiveCheck::kDamaged},
      {"trailing bytes", two + "x", ArchiveCheck::kDamaged},
      {"second signature wrong",
       ArchiveBuilder()
           .Add("a", "ROOT", "")
           .Add(Entry("b", "", [](Entry& e) { e.badSignature = true; }))
           .Bytes(),
       ArchiveCheck::kDamaged},
      {"negative size",
       ArchiveBuilder().Add(Entry("a", "", [](Entry& e) { e.sizeOverride = -1; })).Bytes(),
       ArchiveCheck::kDamaged},
      {"name length over capacity",
       ArchiveBuilder().Add(Entry("a", "", [](Entry& e) { e.nameLenOverride = 81; })).Bytes(),
       ArchiveCheck::kDamaged},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.bytes), c.expected);
    // Only a sound archive is mapped.
    ArchiveMap map;
    EXPECT_EQ(CheckArchive(dir_ / "archive", &map), c.expected);
    EXPECT_EQ(map.Complete(), c.expected == ArchiveCheck::kSound);
  }
  EXPECT_EQ(CheckArchive(dir_ / "absent"), ArchiveCheck::kUnopenable);
}

// The bytes this process has read so far, as the kernel counts them.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Passing over the data is what keeps the check cheap next to the extraction it precedes.
TEST_F(CheckArchiveTest, ReadsHeadersOnly) {
  const std::string data(8 << 20, 'd');
  testkit::WriteFile(dir_ / "archive.tvx",
                     ArchiveBuilder().Add("big", "ROOT", data).Add("a", "DATA", data).Bytes());
  const long long before = BytesRead();
  ASSERT_GE(before, 0) << "no /proc/self/io";
  EXPECT_EQ(CheckArchive(dir_ / "archive"), ArchiveCheck::kSound);
  EXPECT_LT(BytesRead() - before, 64 * 1024);
}

// The names that a walk of group finds, each answered with SkipEntry, and whether it ended damaged.
std::pair<std::vector<std::string>, bool> WalkGroup(const std::string& base, std::string_view group,
                                                    const ArchiveMap& map) {
  std::vector<std::string> found;
  ArchiveReader reader;
  EXPECT_TRUE(reader.OpenArchive(base, group, &map));
  while (reader.FindNextEntry()) {
    found.push_back(reader.CurrentEntry().FileName);
    reader.SkipEntry();
  }
  return {found, reader.Damaged()};
}

// The map spares the walks of single groups that follow the check every other group's headers;
// it is followed only over the file it was made of, unchanged, and only while the walk keeps
// step with the entries.
TEST_F(CheckArchiveTest, MapLeadsAGroupWalkToItsOwnEntries) {
  ArchiveBuilder builder;
  for (int i = 0; i < 100; ++i) builder.Add("d" + std::to_string(i), "DATA", "x");
  builder.Add("r1", "ROOT", "data").Add("d100", "DATA", "").Add("r2", "ROOT", "r");
  const std::string base = dir_ / "archive";
  ArchiveMap map;
  EXPECT_EQ(Check(builder.Bytes()), ArchiveCheck::kSound);
  ASSERT_EQ(CheckArchive(base, &map), ArchiveCheck::kSound);

  const long long before = BytesRead();
  ASSERT_GE(before, 0) << "no /proc/self/io";
  const auto [found, damaged] = WalkGroup(base, "ROOT", map);
  EXPECT_EQ(found, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_FALSE(damaged);
  // The file header and ROOT's two entry headers, where a walk without the map reads all 103;
  // reading /proc/self/io counts too, about one header's worth.
  EXPECT_LT(BytesRead() - before,
            static_cast<long long>(tvx::kHeaderSize + 4 * tvx::kEntryHeaderSize));
  EXPECT_EQ(WalkGroup(base, "MENUS", map).first, std::vector<std::string>{});

  // An extraction that fails before reading leaves the walk inside r1's data, where it goes on
  // reading as it would without the map, and finds no header there.
  {
    ArchiveReader reader;
    EntryWriter writer;
    ASSERT_TRUE(reader.OpenArchive(base, "ROOT", &map));
    ASSERT_TRUE(reader.FindNextEntry());
    EXPECT_NE(writer.Extract(reader, dir_ / "missing/").Outcome, EntryOutcome::kDone);
    EXPECT_FALSE(reader.FindNextEntry());
    EXPECT_TRUE(reader.Damaged());
  }

  // Rewritten, the file is walked header by header again.
  testkit::WriteFile(base + ".tvx",
                     ArchiveBuilder().Add("d", "DATA", "").Add("new", "ROOT", "n").Bytes());
  EXPECT_EQ(WalkGroup(base, "ROOT", map).first, std::vector<std::string>{"new"});
}

// Entries chosen by name, whatever their group, are walked in file order reading only their own
// headers; a file changed since the map was made is not walked at all.
TEST_F(CheckArchiveTest, MapLeadsAWalkToEntriesChosenByName) {
  ArchiveBuilder builder;
  builder.Add("prompts.dat", "DATA", "p");
  for (int i = 0; i < 100; ++i) builder.Add("d" + std::to_string(i), "DATA", "x");
  builder.Add("txd", "ROOT", "t").Add("txd", "DOCS", "docs").Add("tvedit", "ROOT", "e");
  const std::string base = dir_ / "archive";
  ArchiveMap map;
  EXPECT_EQ(Check(builder.Bytes()), ArchiveCheck::kSound);
  ASSERT_EQ(CheckArchive(base, &map), ArchiveCheck::kSound);
  const auto wanted = [](std::string_view name) { return name == "txd" || name == "prompts.dat"; };
  const std::vector<std::int64_t> headers = map.HeadersNamed(wanted);
  EXPECT_EQ(headers.size(), 3u);

  const long long before = BytesRead();
  ASSERT_GE(before, 0) << "no /proc/self/io";
  std::vector<std::string> found;
  {
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenEntries(base, map, headers));
    while (reader.FindNextEntry()) {
      found.push_back(reader.CurrentEntry().GroupName + "/" + reader.CurrentEntry().FileName);
      reader.SkipEntry();
    }
    EXPECT_FALSE(reader.Damaged());
  }
  EXPECT_EQ(found, (std::vector<std::string>{"DATA/prompts.dat", "ROOT/txd", "DOCS/txd"}));
  EXPECT_LT(BytesRead() - before,
            static_cast<long long>(tvx::kHeaderSize + 5 * tvx::kEntryHeaderSize));

  testkit::WriteFile(base + ".tvx", ArchiveBuilder().Add("txd", "ROOT", "new").Bytes());
  ArchiveReader reader;
  EXPECT_FALSE(reader.OpenEntries(base, map, headers));
  EXPECT_FALSE(reader.FindNextEntry());
}

}  // namespace
}  // namespace tavrix
