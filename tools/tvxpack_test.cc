/*
 * Runs the built tvxpack as a child process and judges its output with independent tools. Those
 * are the installer's ArchiveReader and EntryWriter, the system's `sha256sum -c`, and byte offsets
 * computed from the format constants. The fixture runs the tool with given arguments, working
 * directory and standard input, and extracts every entry of an archive back into memory. It also
 * writes the three files every package needs and runs the system checker. Tests build their inputs
 * in the fixture's temporary directory. For refused runs they check both the complaint text and
 * that the output directory was left empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/entry_writer.h"
#include "archive/format.h"
#include "archive/reader.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"

namespace tavrix {
namespace {

using testkit::ArchiveBuilder;
using Entry = ArchiveBuilder::Entry;
using testkit::Pattern;

// The defaulted comparison makes order, name, group, flag and contents all count when whole lists
// are compared.
struct Extracted {
  std::string name;
  std::string group;
  bool executable;
  std::string data;
  bool operator==(const Extracted&) const = default;
};

class TvxpackTest : public ::testing::Test {
 protected:
  testkit::RunResult Tvxpack(std::vector<std::string> args, const std::string& cwd = "",
                             const std::string& input = "") {
    testkit::RunOptions options;
    options.argv = {testkit::TvxpackProgram()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = cwd;
    options.stdinText = input;
    return testkit::Run(options);
  }

  // Every entry of the archive as the installer's reader sees it.
  std::vector<Extracted> ReadBack(const std::string& archive) {
    const std::string out = dir_ / "readback";
    ::mkdir(out.c_str(), 0755);
    std::vector<Extracted> entries;
    ArchiveReader reader;
    EntryWriter writer;
    // OpenArchive is handed the path without its last four characters (the ".tvx" of every archive
    // used here) and the group "ALL".
    EXPECT_TRUE(reader.OpenArchive(archive.substr(0, archive.size() - 4), "ALL"));
    while (reader.FindNextEntry()) {
      EntryHeader entry = reader.CurrentEntry();
      // Each file is read and removed right after extraction, so the same name in two groups does
      // not clash in the one directory.
      EXPECT_EQ(writer.Extract(reader, out + "/").Outcome, EntryOutcome::kDone);
      const std::string path = out + "/" + entry.FileName;
      entries.push_back(
          {entry.FileName, entry.GroupName, entry.Executable, testkit::ReadFile(path)});
      ::unlink(path.c_str());
    }
    // The reader reached the end of the archive without finding damage.
    EXPECT_FALSE(reader.Damaged());
    return entries;
  }

  void MakeDir(const std::string& name) { ASSERT_EQ(::mkdir((dir_ / name).c_str(), 0755), 0); }

  // The files that every package needs, written into directory, and the manifest lines that pack
  // them.
  std::string NeededFiles(const std::string& directory) {
    // Each file holds its own name as contents, which is why the expected lists show "tavrix.dat"
    // and so on as data.
    for (const char* name : {"tavrix.dat", "mbases.dat", "fbases.dat"}) {
      testkit::WriteFile(directory + "/" + name, name);
    }
    return "ROOT 0 tavrix.dat\nDATA 0 mbases.dat\nDATA 0 fbases.dat\n";
  }

  // What `sha256sum -c` says of a checksum file, run in its directory.
  testkit::RunResult Sha256sumCheck(const std::string& directory, const std::string& file) {
    testkit::RunOptions options;
    options.argv = {"/usr/bin/sha256sum", "-c", file};
    options.cwd = directory;
    return testkit::Run(options);
  }

  testkit::TempDir dir_;
};

// The manifest mixes comments, blank and whitespace-only lines, a tab, a CRLF ending, an indented
// comment, an absolute path and a last line without a line end. The 200000-byte file spans several
// copy blocks.
TEST_F(TvxpackTest, CreatePacksTheManifestInOrder) {
  MakeDir("pkg");
  MakeDir("pkg/sub");
  MakeDir("other");
  testkit::WriteFile(dir_ / "pkg/prog", "#!/bin/sh\necho hi\n");
  testkit::WriteFile(dir_ / "pkg/sub/big.dat", Pattern(200000));
  testkit::WriteFile(dir_ / "pkg/empty", "");
  testkit::WriteFile(dir_ / "abs.txt", "absolute");
  testkit::WriteFile(dir_ / "pkg/manifest.txt",
                     "# programs first\n"
                     "ROOT 1 prog\n"
                     "\n"
                     "   \t\n"
                     "  DATA\t0   sub/big.dat\r\n"
                     "  # an indented comment\n"
                     "SCRIPT 1 empty\n" +
                         NeededFiles(dir_ / "pkg") + "DOCS 0 " +
                         dir_ / "abs.txt");  // no line end after the last line
  // Relative paths follow the manifest, not the working directory.
  auto result = Tvxpack({"create", dir_ / "out.tvx", dir_ / "pkg/manifest.txt"}, dir_ / "other");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");

  const std::string bytes = testkit::ReadFile(dir_ / "out.tvx");
  // The whole file header is compared byte for byte, including its trailing zero bytes.
  EXPECT_EQ(bytes.substr(0, tvx::kHeaderSize), std::string("\x04TVX\x1A\x03\x00\0\0\0\0", 11));
  const std::vector<Extracted> expected = {
      {"prog", "ROOT", true, "#!/bin/sh\necho hi\n"},
      {"big.dat", "DATA", false, Pattern(200000)},
      {"empty", "SCRIPT", true, ""},
      {"tavrix.dat", "ROOT", false, "tavrix.dat"},
      {"mbases.dat", "DATA", false, "mbases.dat"},
      {"fbases.dat", "DATA", false, "fbases.dat"},
      {"abs.txt", "DOCS", false, "absolute"},
  };
  EXPECT_EQ(ReadBack(dir_ / "out.tvx"), expected);
  // Nothing lands in the working directory.
  EXPECT_EQ(testkit::ListFiles(dir_ / "other"), std::vector<std::string>{});
  const auto check = Sha256sumCheck(dir_.path(), "out.tvx.sha256");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "out.tvx: OK\n");
}

// With no manifest argument, the relative output name and the relative paths both resolve against
// the working directory.
TEST_F(TvxpackTest, CreateReadsStandardInputRelativeToTheWorkingDirectory) {
  MakeDir("work");
  testkit::WriteFile(dir_ / "work/a.txt", "A");
  const std::string needed = NeededFiles(dir_ / "work");
  auto result = Tvxpack({"create", "x.tvx"}, dir_ / "work", "TEXT 0 a.txt\n" + needed);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<Extracted> expected = {{"a.txt", "TEXT", false, "A"},
                                           {"tavrix.dat", "ROOT", false, "tavrix.dat"},
                                           {"mbases.dat", "DATA", false, "mbases.dat"},
                                           {"fbases.dat", "DATA", false, "fbases.dat"}};
  EXPECT_EQ(ReadBack(dir_ / "work/x.tvx"), expected);
  const auto check = Sha256sumCheck(dir_ / "work", "x.tvx.sha256");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(TvxpackTest, CreateRefusesWhatTheReaderWouldReject) {
  MakeDir("in");
  MakeDir("in/adir");
  MakeDir("out");
  testkit::WriteFile(dir_ / "in/ok", "fine");
  // 80 bytes fits a name field exactly; 81 is one too many.
  testkit::WriteFile(dir_ / ("in/" + std::string(80, 'n')), "80");
  testkit::WriteFile(dir_ / ("in/" + std::string(81, 'n')), "81");
  // Sparse: one byte more than an entry can hold, without writing 2 GiB.
  {
    testkit::WriteFile(dir_ / "in/huge", "");
    ASSERT_EQ(::truncate((dir_ / "in/huge").c_str(), tvx::kMaxFileSize + 1), 0);
  }
  struct Case {
    const char* label;
    std::string line;
    std::string complaint;
  } cases[] = {
      {"two fields", "ROOT 0", "found 2 fields"},
      {"one field", "ROOT", "found 1 field"},
      {"flag 2", "ROOT 2 ok", "flag must be 0 or 1"},
      {"flag word", "ROOT yes ok", "flag must be 0 or 1"},
      {"group of 7 bytes", "SCRIPTS 0 ok", "longer than 6 bytes"},
      {"path with a space, absent", "ROOT 0 ok extra", "cannot read " + dir_ / "in/ok extra"},
      {"name of 81 bytes", "ROOT 0 " + std::string(81, 'n'), "81 bytes long, at most 80"},
      {"empty name", "ROOT 0 adir/", "not a plain file name"},
      {"dot", "ROOT 0 .", "not a plain file name"},
      {"dot dot", "ROOT 0 adir/..", "not a plain file name"},
      {"zero byte", std::string("ROOT 0 o\0k", 10), "zero byte"},
      {"missing file", "ROOT 0 absent", "cannot read"},
      {"directory", "ROOT 0 adir", "not a regular file"},
      {"too large", "ROOT 0 huge", "at most 2147483647"},
  };
  // The path "ok extra" shows that PATH runs to the end of the line: it names a file that does not
  // exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A good line and an 80-byte name come first, so a partial archive would exist.
    testkit::WriteFile(dir_ / "in/manifest.txt", "ROOT 1 ok\nDATA 0 " + std::string(80, 'n') +
                                                     "\n# note\n" + c.line + "\n" +
                                                     NeededFiles(dir_ / "in"));
    auto result = Tvxpack({"create", dir_ / "out/pkg.tvx", dir_ / "in/manifest.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("manifest.txt:4: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    // No archive and no checksum file is left, not even a partial one.
    EXPECT_EQ(testkit::ListFiles(dir_ / "out"), std::vector<std::string>{});
  }
}

TEST_F(TvxpackTest, CreateRefusesAnUnreadableFile) {
  MakeDir("work");
  // Needs the privilege to change owners. The work directory belongs to nobody, so the
  // dropped-privilege run can create files there, while the 0600 file stays unreadable to it.
  ASSERT_EQ(::chown((dir_ / "work").c_str(), testkit::kNobody, testkit::kNobody), 0);
  testkit::WriteFile(dir_ / "secret", "root only", 0600);
  testkit::RunOptions options;
  options.argv = {testkit::TvxpackProgram(), "create", "pkg.tvx"};
  options.cwd = dir_ / "work";
  options.dropToUid = testkit::kNobody;
  NeededFiles(dir_.path());
  options.stdinText =
      "ROOT 0 ../secret\nROOT 0 ../tavrix.dat\nDATA 0 ../mbases.dat\nDATA 0 ../fbases.dat\n";
  auto result = testkit::Run(options);
  EXPECT_EQ(result.exitCode, 1);
  // A manifest from standard input is named "<stdin>" in complaints.
  EXPECT_NE(result.err.find("<stdin>:1: cannot read ../secret"), std::string::npos) << result.err;
  EXPECT_EQ(testkit::ListFiles(dir_ / "work"), std::vector<std::string>{});
}

TEST_F(TvxpackTest, ListShowsOneLinePerEntry) {
  // ArchiveBuilder writes archives directly, so it can include an entry with an empty name and
  // group, which create would refuse; list still prints it.
  ArchiveBuilder()
      .Add("txd", "ROOT", "#!/bin/sh\n", true)
      .Add("fbases.dat", "DATA", std::string(1280, 'f'))
      .Add("", "", "")
      .WriteTo(dir_ / "a.tvx");
  auto result = Tvxpack({"list", dir_ / "a.tvx"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "ROOT           10 x txd\n"
            "DATA         1280 - fbases.dat\n"
            "                0 - \n");
}

TEST_F(TvxpackTest, ListStopsAtDamage) {
  // Dropping the last byte cuts the data of "two". The fault lies at the file header, plus two
  // entry headers, plus the 1 data byte of "one".
  std::string bytes = ArchiveBuilder().Add("one", "ROOT", "1").Add("two", "ROOT", "22").Bytes();
  bytes.resize(bytes.size() - 1);
  testkit::WriteFile(dir_ / "a.tvx", bytes);
  auto result = Tvxpack({"list", dir_ / "a.tvx"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "ROOT            1 - one\n");
  const std::size_t dataOfTwo = tvx::kHeaderSize + 2 * tvx::kEntryHeaderSize + 1;
  EXPECT_NE(result.err.find("offset " + std::to_string(dataOfTwo) + ": data of \"two\" cut short"),
            std::string::npos)
      << result.err;
}

TEST_F(TvxpackTest, VerifyNamesTheFirstFaultWithItsOffset) {
  const std::string first = ArchiveBuilder().Add("a", "ROOT", "aa").Bytes();
  // A one-entry archive ends where a second entry would begin.
  const std::size_t second = first.size();  // where entry 2 begins
  // Puts the faulty entry between a sound first entry and a last one, so the fault always sits at
  // entry 2.
  auto plus = [&](ArchiveBuilder::Entry e) {
    return ArchiveBuilder().Add("a", "ROOT", "aa").Add(e).Add("z", "ROOT", "").Bytes();
  };
  std::string badSignature = first;
  badSignature[tvx::kHeaderSignatureOffset + 1] = 'X';
  struct Case {
    const char* label;
    std::string bytes;
    std::size_t offset;
    std::string complaint;
  } cases[] = {
      {"empty file", "", 0, "file header cut short (0 of 11 bytes)"},
      {"short header", first.substr(0, 7), 7, "file header cut short (7 of 11 bytes)"},
      {"header signature", badSignature, 0, "no archive signature"},
      {"version", ArchiveBuilder().Version(2).Bytes(), tvx::kHeaderVersionOffset,
       "version 2, expected 3"},
      {"entry header cut short", first + std::string("\x04TVX", 4), second,
       "entry header cut short (4 of 98 bytes)"},
      {"trailing bytes", first + std::string(100, '\0'), second, "no entry signature"},
      {"entry signature", plus(Entry("b", "", [](auto& e) { e.badSignature = true; })), second,
       "no entry signature"},
      {"name length", plus(Entry("b", "", [](auto& e) { e.nameLenOverride = 200; })),
       second + tvx::kEntryNameOffset, "name length 200 exceeds 80"},
      {"group length", plus(Entry("b", "", [](auto& e) { e.groupLenOverride = 9; })),
       second + tvx::kEntryGroupOffset, "group length 9 exceeds 6"},
      {"negative size", plus(Entry("b", "", [](auto& e) { e.sizeOverride = -2; })),
       second + tvx::kEntrySizeOffset, "negative size -2"},
      {"data cut short",
       ArchiveBuilder()
           .Add("a", "ROOT", "aa")
           .Add(Entry("b", "bb", [](auto& e) { e.sizeOverride = 3; }))
           .Bytes(),
       second + tvx::kEntryHeaderSize, "data of \"b\" cut short (2 of 3 bytes)"},
      {"dot dot", plus(Entry("..", "")), second + tvx::kEntryNameOffset,
       "name \"..\" would not stay in its directory"},
      {"slash", plus(Entry("x/y", "")), second + tvx::kEntryNameOffset,
       "name \"x/y\" would not stay"},
      {"zero byte", plus(Entry(std::string("x\0y", 3), "")), second + tvx::kEntryNameOffset,
       "name \"x\\x00y\""},
  };
  // Each case checks the offset and the message together, as they appear in one complaint.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testkit::WriteFile(dir_ / "v.tvx", c.bytes);
    auto result = Tvxpack({"verify", dir_ / "v.tvx"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("offset " + std::to_string(c.offset) + ": " + c.complaint),
              std::string::npos)
        << result.err;
  }
}

TEST_F(TvxpackTest, VerifySummarisesASoundArchive) {
  // The data sizes are 70000 + 3 + 1 + 0 + 2, which gives the 70006 data bytes in the summary.
  ArchiveBuilder()
      .Add("a", "ROOT", Pattern(70000), true)
      .Add("b", "DATA", "bbb")
      .Add("tavrix.dat", "ROOT", "t")
      .Add("mbases.dat", "DATA", "")
      .Add("fbases.dat", "DATA", "ff")
      .WriteTo(dir_ / "v.tvx");
  auto result = Tvxpack({"verify", dir_ / "v.tvx"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, dir_ / "v.tvx: 5 entries, 70006 data bytes, no faults\n");

  result = Tvxpack({"verify", dir_ / "absent.tvx"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("cannot open"), std::string::npos);
}

TEST_F(TvxpackTest, WrongArgumentsShowTheUsage) {
  // Each call has too few or too many arguments for its command, or an unknown command; none may
  // create a file.
  const std::vector<std::vector<std::string>> calls = {
      {}, {"pack", "x"}, {"list"}, {"verify", "a", "b"}, {"create"}, {"create", "o", "m", "x"},
  };
  for (const auto& args : calls) {
    auto result = Tvxpack(args, dir_.path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage: tvxpack create OUT.tvx [MANIFEST]"), std::string::npos);
  }
  // Asked for, the usage is the answer, on standard output.
  for (const char* help : {"--help", "-h"}) {
    auto result = Tvxpack({help}, dir_.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with("usage: tvxpack create OUT.tvx [MANIFEST]\n")) << result.out;
    EXPECT_EQ(result.err, "");
  }
  // None of the calls left a file in the working directory.
  EXPECT_EQ(testkit::ListFiles(dir_.path()), std::vector<std::string>{});
}

// A package that tvxpack lets through is one that the installer can install completely.
TEST_F(TvxpackTest, CreateRefusesAPackageTheInstallerCannotInstall) {
  MakeDir("in");
  MakeDir("out");
  const std::string needed = NeededFiles(dir_ / "in");
  testkit::WriteFile(dir_ / "in/a.txt", "a");
  // An empty complaint means the manifest must pack and leave both output files.
  const struct {
    const char* label;
    std::string manifest;
    std::string complaint;  // "": packed
  } kCases[] = {
      {"unknown group", "FOO 0 a.txt\n" + needed,
       "manifest.txt:1: unknown group \"FOO\": the installer unpacks ROOT, DATA, TEXT, MENUS, "
       "SCRIPT, DOCS"},
      {"group in the wrong case", needed + "Menus 0 a.txt\n",
       "manifest.txt:4: unknown group \"Menus\""},
      {"a name twice in a group", "TEXT 0 a.txt\n" + needed + "TEXT 0 ./a.txt\n",
       "manifest.txt:5: \"a.txt\" is in group TEXT twice"},
      {"no tavrix.dat", "DATA 0 mbases.dat\nDATA 0 fbases.dat\n",
       "manifest.txt: no tavrix.dat in group ROOT"},
      {"tavrix.dat in another group", "DATA 0 tavrix.dat\nDATA 0 mbases.dat\nDATA 0 fbases.dat\n",
       "manifest.txt: no tavrix.dat in group ROOT"},
      {"no mbases.dat", "ROOT 0 tavrix.dat\nDATA 0 fbases.dat\n",
       "manifest.txt: no mbases.dat in group DATA"},
      {"no fbases.dat", "ROOT 0 tavrix.dat\nDATA 0 mbases.dat\n",
       "manifest.txt: no fbases.dat in group DATA"},
      {"a name in two groups", needed + "TEXT 0 a.txt\nDOCS 0 a.txt\n", ""},
  };
  // "./a.txt" is named after its last component, "a.txt", so it collides within TEXT. The same
  // name in two groups is allowed.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    testkit::WriteFile(dir_ / "in/manifest.txt", c.manifest);
    auto result = Tvxpack({"create", dir_ / "out/p.tvx", dir_ / "in/manifest.txt"});
    if (c.complaint.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(testkit::ListFiles(dir_ / "out"),
                (std::vector<std::string>{"p.tvx", "p.tvx.sha256"}));
      continue;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    EXPECT_EQ(testkit::ListFiles(dir_ / "out"), std::vector<std::string>{});
  }

  // PATH is the rest of the line: inner spaces are the file's, blanks at the end are not.
  testkit::WriteFile(dir_ / "in/two  words.txt", "w");
  // The path keeps its inner double space but loses the trailing space, tab and CR.
  testkit::WriteFile(dir_ / "in/manifest.txt", needed + "DOCS 0   two  words.txt \t\r\n");
  auto result = Tvxpack({"create", dir_ / "out/s.tvx", dir_ / "in/manifest.txt"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBack(dir_ / "out/s.tvx").back(), (Extracted{"two  words.txt", "DOCS", false, "w"}));
}

TEST_F(TvxpackTest, VerifyReportsAPackageTheInstallerCannotInstall) {
  // Appends the three required entries after whatever the builder already holds.
  auto needed = [](ArchiveBuilder builder) {
    return builder.Add("tavrix.dat", "ROOT", "")
        .Add("mbases.dat", "DATA", "")
        .Add("fbases.dat", "DATA", "");
  };
  const struct {
    const char* label;
    std::string bytes;
    std::string complaint;
  } kCases[] = {
      {"unknown group", needed(ArchiveBuilder().Add("a", "FOO", "")).Bytes(),
       "entry 1 (\"a\"): unknown group \"FOO\""},
      {"empty group", needed(ArchiveBuilder()).Add("a", "", "").Bytes(),
       "entry 4 (\"a\"): unknown group \"\""},
      {"a name twice", needed(ArchiveBuilder()).Add("tavrix.dat", "ROOT", "").Bytes(),
       "entry 4 (\"tavrix.dat\"): \"tavrix.dat\" is in group ROOT twice"},
      {"no fbases.dat",
       ArchiveBuilder().Add("tavrix.dat", "ROOT", "").Add("mbases.dat", "DATA", "").Bytes(),
       "v.tvx: no fbases.dat in group DATA"},
      {"no entries", ArchiveBuilder().Bytes(), "v.tvx: no tavrix.dat in group ROOT"},
  };
  // Entries are numbered from 1, so a fault after the three required entries is "entry 4". With no
  // entries at all, tavrix.dat is the first requirement reported.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    testkit::WriteFile(dir_ / "v.tvx", c.bytes);
    auto result = Tvxpack({"verify", dir_ / "v.tvx"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
  }
}

// The checksum file is compared when it is there: a changed byte anywhere is a fault, and a file
// that holds no checksum of this archive is one too.
TEST_F(TvxpackTest, VerifyComparesTheChecksumFile) {
  MakeDir("in");
  testkit::WriteFile(dir_ / "in/a.txt", Pattern(1000));
  testkit::WriteFile(dir_ / "in/manifest.txt", NeededFiles(dir_ / "in") + "TEXT 0 a.txt\n");
  ASSERT_EQ(Tvxpack({"create", dir_ / "p.tvx", dir_ / "in/manifest.txt"}).exitCode, 0);
  const std::string bytes = testkit::ReadFile(dir_ / "p.tvx");
  const std::string line = testkit::ReadFile(dir_ / "p.tvx.sha256");
  // 64 hex digits, two separator characters, the 5 bytes of "p.tvx" and a line end.
  ASSERT_EQ(line.size(), 64u + 2 + 5 + 1);
  std::string upper = line;
  // Upper-case hex digits are accepted as well.
  for (std::size_t i = 0; i < 64; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  auto flipped = [&bytes](std::size_t at) {
    std::string changed = bytes;
    // Flips the lowest bit of one byte.
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    return changed;
  };
  const std::string mismatch = "p.tvx: its SHA-256 does not match " + dir_ / "p.tvx.sha256";
  // The first data byte sits after the file header, four entry headers and the 30 bytes of the
  // three required files (each holds its own 10-byte name), which makes it the first byte of
  // a.txt.
  const struct {
    const char* label;
    std::string archive;
    std::string checksum;
    std::string complaint;  // "": no faults
  } kCases[] = {
      {"as written", bytes, line, ""},
      {"upper-case digits", bytes, upper, ""},
      {"first data byte", flipped(tvx::kHeaderSize + 4 * tvx::kEntryHeaderSize + 30), line,
       mismatch},
      {"last byte", flipped(bytes.size() - 1), line, mismatch},
      {"a byte of a name", flipped(tvx::kHeaderSize + tvx::kEntryNameOffset + 3), line, mismatch},
      {"empty checksum file", bytes, "", "p.tvx.sha256: unusable checksum file: it is empty"},
      {"another file's name", bytes, line.substr(0, 66) + "q.tvx\n",
       "unusable checksum file: it names \"q.tvx\", not p.tvx"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    testkit::WriteFile(dir_ / "p.tvx", c.archive);
    testkit::WriteFile(dir_ / "p.tvx.sha256", c.checksum);
    auto result = Tvxpack({"verify", dir_ / "p.tvx"});
    if (c.complaint.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_NE(result.out.find("no faults"), std::string::npos);
      // The tool of the operator agrees.
      EXPECT_EQ(Sha256sumCheck(dir_.path(), "p.tvx.sha256").exitCode, 0);
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
      // Only when the checksum file is the original does sha256sum also reject the altered
      // archive.
      if (c.checksum == line) {
        EXPECT_NE(Sha256sumCheck(dir_.path(), "p.tvx.sha256").exitCode, 0);
      }
    }
  }
}

}  // namespace
}  // namespace tavrix
