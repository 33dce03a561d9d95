/*
 * Checks the SHA-256 helpers against each other and against a known digest. HashFile over a
 * descriptor must equal Sha256 fed the whole buffer at once. ParseChecksumLine must accept the
 * line forms the standard checksum tool reads and give a fixed reason for each refusal.
 * ReadChecksumFile must sort a path into absent, read or unusable by what lies there.
 */
#include "archive/checksum.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/fd.h"
#include "testkit/testkit.h"

namespace tavrix {
namespace {

// SHA-256 of "abc", the standard's own first example.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kAbcUpper[] = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

TEST(Checksum, HashesAWholeFileInBlocks) {
  testkit::TempDir dir;
  // A file over several of the hash's read blocks, ending inside one, and one that ends on a
  // block boundary: a block lost or hashed twice changes the digest.
  const std::string pattern = testkit::Pattern(3 * 256 * 1024 + 17);
  // The pattern is 786449 bytes and its cut 524288 bytes; "abc" fits in one block, and the empty
  // string gives a file with no block at all.
  const std::string files[] = {"abc", "", pattern, pattern.substr(0, 2 * 256 * 1024)};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes.size());
    testkit::WriteFile(dir / "f", bytes);
    // The reference digest comes from one Add over the whole buffer, so it does not depend on how
    // HashFile splits its reads.
    Sha256 whole;
    whole.Add(bytes.data(), bytes.size());
    UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    Sha256Digest digest{};
    ASSERT_EQ(HashFile(fd.get(), digest), 0);
    EXPECT_EQ(digest, whole.Finish());
  }
  // Besides agreeing with Sha256, the digest must match the known value, and ChecksumLine must
  // give the digest, two spaces, the name and a line feed.
  testkit::WriteFile(dir / "f", "abc");
  UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY));
  Sha256Digest digest{};
  ASSERT_EQ(HashFile(fd.get(), digest), 0);
  EXPECT_EQ(HexDigest(digest), kAbc);
  EXPECT_EQ(ChecksumLine(digest, "x.tvx"), std::string(kAbc) + "  x.tvx\n");
}

TEST(Checksum, ReadsTheLineTheStandardToolReads) {
  const std::string line = std::string(kAbc) + "  install_data.tvx";
  const struct {
    const char* name;
    std::string text;
    const char* reason;  // nullptr: accepted
  } kCases[] = {
      {"as written", line + "\n", nullptr},
      {"upper-case digits", std::string(kAbcUpper) + "  install_data.tvx\n", nullptr},
      {"no final line feed", line, nullptr},
      {"binary mode", std::string(kAbc) + " *install_data.tvx\n", nullptr},
      {"empty", "", "it is empty"},
      {"a line feed only", "\n", "its digest is 0 characters long, not 64"},
      {"a digit short", line.substr(1) + "\n", "its digest is 63 characters long, not 64"},
      {"a digit more", "0" + line + "\n", "its digest is 65 characters long, not 64"},
      {"not hex", "g" + line.substr(1) + "\n",
       "its digest holds \"g\", which is no hexadecimal digit"},
      {"one space", std::string(kAbc) + " install_data.tvx\n",
       "its digest is not followed by two spaces and a file name"},
      {"digest only", std::string(kAbc) + "\n",
       "its digest is not followed by two spaces and a file name"},
      {"another file", std::string(kAbc) + "  other.tvx\n",
       "it names \"other.tvx\", not install_data.tvx"},
      {"a path", std::string(kAbc) + "  ./install_data.tvx\n",
       "it names \"./install_data.tvx\", not install_data.tvx"},
      {"carriage return", line + "\r\n", nullptr},
      {"carriage return inside", std::string(kAbc) + "  install_data.tvx\r\r\n",
       "it names \"install_data.tvx\\x0d\", not install_data.tvx"},
      {"two lines", line + "\n" + line + "\n", "it holds more than one line"},
  };
  // One carriage return before the final line feed is accepted, but a second stays in the name,
  // which the reason shows as \x0d.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    const std::optional<Sha256Digest> digest =
        ParseChecksumLine(c.text, "install_data.tvx", reason);
    if (c.reason == nullptr) {
      ASSERT_TRUE(digest.has_value()) << reason;
      EXPECT_EQ(HexDigest(*digest), kAbc);
    } else {
      EXPECT_FALSE(digest.has_value());
      EXPECT_EQ(reason, c.reason);
    }
  }
}

TEST(Checksum, ReadsTheFileAsTheArchiveIsRead) {
  testkit::TempDir dir;
  const std::string path = dir / "a.tvx.sha256";
  Sha256Digest digest{};
  std::string reason;
  // With nothing at the path the result is kAbsent, not an error; digest and reason are reused by
  // every call below.
  EXPECT_EQ(ReadChecksumFile(path, "a.tvx", digest, reason), ChecksumRead::kAbsent);

  testkit::WriteFile(dir / "sound", std::string(kAbc) + "  a.tvx\n");
  ASSERT_EQ(::symlink("sound", path.c_str()), 0);
  ASSERT_EQ(ReadChecksumFile(path, "a.tvx", digest, reason), ChecksumRead::kRead) << reason;
  EXPECT_EQ(HexDigest(digest), kAbc);

  ASSERT_EQ(::unlink(path.c_str()), 0);
  // Each step removes what the previous one put at the path before it places a different kind of
  // object there.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(ReadChecksumFile(path, "a.tvx", digest, reason), ChecksumRead::kUnusable);
  EXPECT_EQ(reason, "it is a directory");

  ASSERT_EQ(::rmdir(path.c_str()), 0);
  // A link whose target is missing counts as absent, like no file at all.
  ASSERT_EQ(::symlink("missing", path.c_str()), 0);
  EXPECT_EQ(ReadChecksumFile(path, "a.tvx", digest, reason), ChecksumRead::kAbsent);

  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(ReadChecksumFile(path, "a.tvx", digest, reason), ChecksumRead::kUnusable);
  EXPECT_EQ(reason, "it is not a regular file");

  ASSERT_EQ(::unlink(path.c_str()), 0);
  // The line is 64 digits, two spaces, the 5 characters of a.tvx and a line feed, 72 bytes; 5000
  // more line feeds make 5072, refused for its length although only blank lines follow.
  testkit::WriteFile(path, std::string(kAbc) + "  a.tvx\n" + std::string(5000, '\n'));
  EXPECT_EQ(ReadChecksumFile(path, "a.tvx", digest, reason), ChecksumRead::kUnusable);
  EXPECT_EQ(reason, "it is 5072 bytes long, too long for one checksum line");
}

}  // namespace
}  // namespace tavrix
