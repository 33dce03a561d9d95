#include "archive/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "archive/format.h"
#include "testkit/testkit.h"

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

}  // namespace
}  // namespace tavrix
