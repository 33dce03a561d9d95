// The sample package that the build makes: a sound archive with every group, the nine
// programs flagged executable, data files whose placeholders an installation replaces, and the
// archive's checksum file beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "archive/entry_writer.h"
#include "archive/reader.h"
#include "installer/data_layout.h"
#include "support/coding.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

// The build puts the archive, its checksum file and the documents in BuildDir()/package.
std::string PackageFile(const std::string& name) {
  return testkit::BuildDir() + "/package/" + name;
}

// One line of `tvxpack list` output. The test expects flag 'x' for the programs and '-' for the
// data and text files.
struct Listed {
  std::string group;
  long long size;
  char flag;
};

TEST(SamplePackageTest, ArchiveHoldsEveryGroupAndTheNinePrograms) {
  testkit::RunOptions options;
  // The archive must first pass `tvxpack verify`, with exit code 0 and "no faults" in its output.
  options.argv = {testkit::TvxpackProgram(), "verify", PackageFile("install_data.tvx")};
  auto verify = testkit::Run(options);
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  EXPECT_NE(verify.out.find("no faults"), std::string::npos);

  // Only the subcommand changes, so list reads the same archive that verify checked.
  options.argv[1] = "list";
  auto list = testkit::Run(options);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::map<std::string, Listed> entries;
  std::set<std::string> groups;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Listed item;
    std::string name;
    // Every output line must yield group, size, flag and name; a line that does not stops the test
    // and is shown.
    ASSERT_TRUE(fields >> item.group >> item.size >> item.flag >> name) << line;
    groups.insert(item.group);
    // The map is keyed by name alone, so a name may appear only once across all groups.
    EXPECT_TRUE(entries.emplace(name, item).second) << "twice: " << name;
  }
  // All six groups must be present, and no other.
  EXPECT_EQ(groups, (std::set<std::string>{"ROOT", "DATA", "TEXT", "MENUS", "SCRIPT", "DOCS"}));
  for (const char* program :
       {"txd", "tvtool", "tavrix", "linemon", "tvconv", "ftnsync", "pktsync", "tvcomp", "tvedit"}) {
    SCOPED_TRACE(program);
    // The ASSERT guards the entries[program] lookups below, which would otherwise insert an empty
    // Listed.
    ASSERT_EQ(entries.count(program), 1u);
    EXPECT_EQ(entries[program].group, "ROOT");
    EXPECT_EQ(entries[program].flag, 'x');
  }
  const std::pair<const char*, const char*> placed[] = {
      {"tavrix.dat", "ROOT"},  {"mbases.dat", "DATA"}, {"fbases.dat", "DATA"},
      {"prompts.dat", "DATA"}, {"theme.ini", "TEXT"},  {"userchat.ans", "TEXT"},
  };
  for (const auto& [name, group] : placed) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.count(name), 1u);
    EXPECT_EQ(entries[name].group, group);
    EXPECT_EQ(entries[name].flag, '-');
  }
  // tavrix.dat must be exactly one record; the bases files must be whole multiples of their record
  // size.
  EXPECT_EQ(entries["tavrix.dat"].size, static_cast<long long>(layout::config::kRecordSize));
  EXPECT_EQ(entries["mbases.dat"].size % layout::mbases::kRecordSize, 0);
  EXPECT_EQ(entries["fbases.dat"].size % layout::fbases::kRecordSize, 0);
}

TEST(SamplePackageTest, DataFilesCarryPlaceholdersAndFiller) {
  testkit::TempDir dir;
  ArchiveReader reader;
  EntryWriter writer;
  ASSERT_TRUE(reader.OpenArchive(testkit::BuildDir() + "/package/install_data", "ALL"));
  // Every entry is extracted into the temporary directory and must end with kDone. The archive
  // must still be undamaged after the last entry.
  while (reader.FindNextEntry())
    ASSERT_EQ(writer.Extract(reader, dir.path() + "/").Outcome, EntryOutcome::kDone);
  ASSERT_FALSE(reader.Damaged());

  const std::string config = testkit::ReadFile(dir / "tavrix.dat");
  ASSERT_EQ(config.size(), layout::config::kRecordSize);
  EXPECT_EQ(GetShortString(config, layout::config::kSystemDir), "/placeholder/");
  EXPECT_EQ(GetShortString(config, layout::config::kDataDir), "/placeholder/data/");
  EXPECT_EQ(GetShortString(config, layout::config::kLocalQwkDir2), "/placeholder/localqwk/");
  // No zero byte anywhere, so bytes kept by an installation can be told from cleared ones.
  EXPECT_EQ(config.find('\0'), std::string::npos);

  const std::string fbases = testkit::ReadFile(dir / "fbases.dat");
  std::vector<std::string> names;
  // Only whole records are read, in file order. The expected names are the ones FileBasesFile in
  // tools/sample_data.cc writes.
  for (std::size_t at = 0; at + layout::fbases::kRecordSize <= fbases.size();
       at += layout::fbases::kRecordSize) {
    names.push_back(
        GetShortString(fbases.substr(at, layout::fbases::kRecordSize), layout::fbases::kName));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"uploads", "utils", "docs"}));

  const std::string mbases = testkit::ReadFile(dir / "mbases.dat");
  // Two records are needed because the check reads the second one: substr from kRecordSize starts
  // at record two, and kDirectory is an offset within a record.
  ASSERT_GE(mbases.size(), 2 * layout::mbases::kRecordSize);
  EXPECT_EQ(GetShortString(mbases.substr(layout::mbases::kRecordSize), layout::mbases::kDirectory),
            "/placeholder/msgs/");
}

TEST(SamplePackageTest, ChecksumFileShipsBesideTheArchive) {
  testkit::RunOptions options;
  // Run in the package directory because the checksum file names the archive by its bare name.
  // sha256sum then prints exactly "install_data.tvx: OK".
  options.argv = {"/usr/bin/sha256sum", "-c", "install_data.tvx.sha256"};
  options.cwd = testkit::BuildDir() + "/package";
  const testkit::RunResult check = testkit::Run(options);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "install_data.tvx: OK\n");
}

TEST(SamplePackageTest, DocumentsShipBesideTheArchive) {
  // Both documents must exist and be non-empty.
  for (const char* name : {"upgrade.txt", "unix.install.txt"}) {
    EXPECT_FALSE(testkit::ReadFile(PackageFile(name)).empty()) << name;
  }
  // The viewer's release markers: "<ALPHA" or "<STABLE" from the fourth character on.
  std::istringstream whatsnew(testkit::ReadFile(PackageFile("whatsnew.txt")));
  int lines = 0, markers = 0;
  for (std::string line; std::getline(whatsnew, line); ++lines) {
    // The min keeps substr from throwing on lines shorter than three characters: "ab" gives
    // substr(2), an empty rest.
    const std::string_view rest =
        std::string_view(line).substr(std::min<std::size_t>(3, line.size()));
    if (rest.starts_with("<ALPHA") || rest.starts_with("<STABLE")) ++markers;
  }
  // The file must have more than 100 lines and at least five release markers.
  EXPECT_GT(lines, 100);
  EXPECT_GE(markers, 5);
}

}  // namespace
}  // namespace tavrix
