/*
 * Checks the string utilities against tables of inputs and expected results. The cases cover
 * widths at or below zero, results longer than 255 bytes, and every byte value for case changes
 * and control stripping. ReplaceAll is also compared with a plain rescanning reference over short
 * words built by testkit::WordsUpTo from the letters a and b.
 */
#include "support/strings.h"

#include <gtest/gtest.h>

#include "testkit/test_data.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tavrix {
namespace {

using namespace std::string_literals;

// Byte b sits at index b, so an expected string can be made by editing single indices.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// A width at or below zero gives an empty result from every pad function, since WidthOf maps it to
// 0.
TEST(PadTest, FillsOrCutsToTheWidth) {
  using Pad = std::string (*)(std::string_view, int, char);
  struct Case {
    const char* name;
    Pad pad;
    std::string text;
    int width;
    char fill;
    std::string expected;
  };
  // PadCenter("ab", 7) has 5 fill bytes: 5 / 2 = 2 go left and 3 go right. ShortenPath of the
  // 15-byte "/home/bbs/text/" at width 10 keeps ".." and the last 8 bytes.
  const Case cases[] = {
      {"PadRight", PadRight, "abc", 5, '.', "abc.."},
      {"PadRight", PadRight, "abcdef", 4, '.', "abcd"},
      {"PadRight", PadRight, "abc", 3, '.', "abc"},
      {"PadRight", PadRight, "abc", 0, '.', ""},
      {"PadRight", PadRight, "abc", -4, '.', ""},
      {"PadRight", PadRight, "", 3, '\0', "\0\0\0"s},
      {"PadLeft", PadLeft, "7", 3, ' ', "  7"},
      {"PadLeft", PadLeft, "abcd", 3, ' ', "abc"},
      {"PadLeft", PadLeft, "abc", 3, ' ', "abc"},
      {"PadLeft", PadLeft, "abc", 0, ' ', ""},
      {"PadCenter", PadCenter, "ab", 7, '*', "**ab***"},
      {"PadCenter", PadCenter, "abcde", 10, '*', "**abcde***"},
      {"PadCenter", PadCenter, "abcd", 6, '*', "*abcd*"},
      {"PadCenter", PadCenter, "abcdef", 4, '*', "abcd"},
      {"PadCenter", PadCenter, "abc", 3, '*', "abc"},
      {"PadCenter", PadCenter, "", 1, '*', "*"},
      {"PadCenter", PadCenter, "abc", -1, '*', ""},
      {"ShortenPath", ShortenPath, "/home/bbs/text/", 10, ' ', "..bs/text/"},
      {"ShortenPath", ShortenPath, "abc", 6, ' ', "abc   "},
      {"ShortenPath", ShortenPath, "abc", 3, ' ', "abc"},
      {"ShortenPath", ShortenPath, "abcd", 3, ' ', "..d"},
      {"ShortenPath", ShortenPath, "abcd", 2, ' ', ".."},
      // Narrower than the marker: the result still has exactly the width.
      {"ShortenPath", ShortenPath, "abcd", 1, ' ', "."},
      {"ShortenPath", ShortenPath, "abcd", 0, ' ', ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pad(c.text, c.width, c.fill), c.expected)
        << c.name << "('" << c.text << "', " << c.width << ")";
  }
}

// Only RepeatChar is capped at kShortStringMax. Here 301 - 260 = 41 fill bytes split 20 and 21,
// and 300 - 2 = 298 trailing bytes are kept: 98 'a' and 200 'b'.
TEST(PadTest, WideResultsAreNotCut) {
  EXPECT_EQ(PadRight("x", 300, '-').size(), 300u);
  EXPECT_EQ(PadLeft("x", 300, '-').size(), 300u);
  const std::string centred = PadCenter(std::string(260, 'x'), 301, '-');
  EXPECT_EQ(centred, std::string(20, '-') + std::string(260, 'x') + std::string(21, '-'));
  const std::string longPath = std::string(200, 'a') + std::string(200, 'b');
  EXPECT_EQ(ShortenPath(longPath, 300, ' '), ".." + std::string(98, 'a') + std::string(200, 'b'));
}

// Counts at or below zero give nothing, and counts above 255 give exactly 255 copies.
TEST(RepeatCharTest, GivesCountCopiesUpTo255) {
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', -3), "");
  EXPECT_EQ(RepeatChar('-', 1), "-");
  EXPECT_EQ(RepeatChar('\xDB', 80), std::string(80, '\xDB'));
  EXPECT_EQ(RepeatChar('-', 255), std::string(255, '-'));
  EXPECT_EQ(RepeatChar('-', 300), std::string(255, '-'));
  EXPECT_EQ(RepeatChar('-', 65535), std::string(255, '-'));
}

TEST(CaseTest, ChangesAsciiLettersOnly) {
  const std::string bytes = AllBytes();
  std::string lower = bytes, upper = bytes;
  // Only the ASCII letters are shifted by 32; every other byte, including those above 127, is
  // expected unchanged.
  for (int b = 'A'; b <= 'Z'; ++b) lower[b] = static_cast<char>(b + 32);
  for (int b = 'a'; b <= 'z'; ++b) upper[b] = static_cast<char>(b - 32);

  EXPECT_EQ(LowerCaseText(bytes), lower);
  EXPECT_EQ(UpperCaseText(bytes), upper);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(LowerCaseChar(static_cast<char>(b)), lower[b]) << "byte " << b;
  }
  EXPECT_EQ(LowerCaseText("ABC-Z"), "abc-z");
  EXPECT_EQ(UpperCaseText("\xE9t\xE9"), "\xE9T\xE9");
  EXPECT_EQ(UpperCaseText(std::string(300, 'q')), std::string(300, 'Q'));
}

TEST(IntToTextTest, WritesPlainDecimal) {
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(1234567), "1234567");
  EXPECT_EQ(IntToText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  // The longest value has 20 characters with its sign, well inside the 24-byte buffer.
  EXPECT_EQ(IntToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(TrimTest, RemovesTheByteAtEitherEnd) {
  EXPECT_EQ(TrimChar("  a b  ", ' '), "a b");
  EXPECT_EQ(TrimChar("     ", ' '), "");
  EXPECT_EQ(TrimChar("", ' '), "");
  // Only the given byte is trimmed, so the tabs stop the trim at both ends.
  EXPECT_EQ(TrimChar("\t a \t", ' '), "\t a \t");
  EXPECT_EQ(TrimLeftChar("xxaxbxx", 'x'), "axbxx");
  EXPECT_EQ(TrimRightChar("xxaxbxx", 'x'), "xxaxb");
  EXPECT_EQ(TrimLeftChar("xxx", 'x'), "");
  EXPECT_EQ(TrimRightChar("xxx", 'x'), "");
  // The s literal keeps the embedded zero bytes, which are trimmed like any other byte.
  EXPECT_EQ(TrimChar("\0\0a\0"s, '\0'), "a");
}

TEST(StripControlTest, DropsBytesBelow32Only) {
  EXPECT_EQ(StripControl("a\tb\rc\nd"), "abcd");
  // Bytes 32 to 255 survive in order, which is AllBytes from index 32 on.
  EXPECT_EQ(StripControl(AllBytes()), AllBytes().substr(32));
  const std::string plain(255, 'p');
  EXPECT_EQ(StripControl(plain), plain);
  EXPECT_EQ(StripControl(std::string(300, 'p') + "\x1b"), std::string(300, 'p'));
}

TEST(TakeTokenTest, SplitsAtTheFirstSeparator) {
  struct Case {
    std::string text;
    std::string token;
    std::string rest;
  };
  // With no separator, the whole text becomes the token and text is left empty.
  const Case cases[] = {
      {"key=value", "key", "value"}, {"flag", "flag", ""}, {"=x", "", "x"},
      {"a=b=c", "a", "b=c"},         {"a=", "a", ""},      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TakeToken(text, '='), c.token) << "text '" << c.text << "'";
    EXPECT_EQ(text, c.rest) << "text '" << c.text << "'";
  }
}

TEST(TakeTokenTest, TakesAListApartOneItemAtATime) {
  std::string text = "msgs=/a,data=/b,,theme=/c";
  std::vector<std::string> items;
  while (!text.empty()) items.push_back(TakeToken(text, ','));
  EXPECT_EQ(items, (std::vector<std::string>{"msgs=/a", "data=/b", "", "theme=/c"}));
}

TEST(ReplaceAllTest, ReplacesUntilNoOccurrenceIsLeft) {
  struct Case {
    std::string text, search, replacement, expected;
  };
  // For "aab" with "ab" to "b", the "ab" at the end becomes "b". That reads as "ab" again and
  // becomes "b". For "baa" with "ba" to "ab", the one "ba" gives "aab", which has no "ba".
  const Case cases[] = {
      {"a\\b\\c", "\\", "/", "a/b/c"},
      {"aab", "ab", "b", "b"},
      {"aaaab", "ab", "b", "b"},
      {"abcabc", "abc", "", ""},
      {"aabcbc", "abc", "", ""},
      {"xabcabcy", "abc", "", "xy"},
      {"aXbXc", "X", "YY", "aYYbYYc"},
      {"text", "", "x", "text"},
      {"", "a", "b", ""},
      {"abc", "abcd", "x", "abc"},
      {"baa", "ba", "ab", "aab"},
      {std::string(300, 'a'), "a", "bb", std::string(600, 'b')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected)
        << "ReplaceAll('" << c.text << "', '" << c.search << "', '" << c.replacement << "')";
  }
}

TEST(ReplaceAllTest, ReplacementHoldingTheSearchTextIsInsertedOnce) {
  EXPECT_EQ(ReplaceAll("a/b", "/", "//"), "a//b");
  EXPECT_EQ(ReplaceAll("xax", "a", "aa"), "xaax");
  EXPECT_EQ(ReplaceAll("abab", "ab", "xaby"), "xabyxaby");
  // The "ab" inside the inserted "bab" is not searched again.
  EXPECT_EQ(ReplaceAll("abb", "ab", "bab"), "babb");
  EXPECT_EQ(ReplaceAll("aaa", "a", "a"), "aaa");
}

// Searches the whole result again from the start after every replacement, as long as the
// replacement cannot hold the search text; otherwise goes on after the inserted replacement.
std::string ReplaceAllByRescanning(std::string text, const std::string& search,
                                   const std::string& replacement, bool& ended) {
  // With no occurrence inside the replacement, searching again from the start can find occurrences
  // that the replacement forms with its neighbours.
  const bool holds = replacement.find(search) != std::string::npos;
  std::size_t from = 0;
  // Pairs that keep making new occurrences stop at the step limit with ended false.
  for (int step = 0; step < 10000; ++step) {
    std::size_t at = text.find(search, from);
    if (at == std::string::npos) {
      ended = true;
      return text;
    }
    text.replace(at, search.size(), replacement);
    from = holds ? at + replacement.size() : 0;
  }
  ended = false;
  return text;
}

TEST(ReplaceAllTest, AgreesWithSearchingFromTheStartEveryTime) {
  const auto texts = testkit::WordsUpTo(7, "ab");
  const auto searches = testkit::WordsUpTo(3, "ab");
  const auto replacements = testkit::WordsUpTo(3, "ab");
  for (const auto& search : searches) {
    // An empty search is left out; ReplaceAll returns the text unchanged for it.
    if (search.empty()) continue;
    for (const auto& replacement : replacements) {
      for (const auto& text : texts) {
        bool ended = false;
        const std::string expected = ReplaceAllByRescanning(text, search, replacement, ended);
        // Any pair whose rescanning does not end fails here and is not compared.
        ASSERT_TRUE(ended) << text << " " << search << " " << replacement;
        ASSERT_EQ(ReplaceAll(text, search, replacement), expected)
            << "ReplaceAll('" << text << "', '" << search << "', '" << replacement << "')";
      }
    }
  }
}

}  // namespace
}  // namespace tavrix
