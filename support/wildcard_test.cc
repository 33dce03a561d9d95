/*
 * Tests WildcardMatch against a table of known masks and names, and against a reference that
 * compares equal strings, reduces star runs, folds ASCII letters and then backtracks over every
 * run length for every star. The reference is compared over words from testkit::WordsUpTo and over
 * every pair of bytes after an "x". Masks with many stars on long names must still answer.
 */
#include "support/wildcard.h"

#include <gtest/gtest.h>

#include "testkit/test_data.h"

#include <string>
#include <vector>

namespace tavrix {
namespace {

// Full backtracking, step by step as the matcher is described: equality first, star runs
// reduced, the lone star, empty strings, folding, then every run for every star.
bool Backtrack(const std::string& mask, std::size_t m, const std::string& name, std::size_t n) {
  while (m < mask.size()) {
    if (mask[m] == '*') {
      ++m;
      // A star at the end of the mask takes whatever remains of the name.
      if (m == mask.size()) return true;
      // Run lengths go up to name.size() inclusive, so the star may take all that is left.
      for (std::size_t run = n; run <= name.size(); ++run) {
        if (Backtrack(mask, m, name, run)) return true;
      }
      return false;
    }
    // A non-star mask byte is left but the name is used up.
    if (n == name.size()) return false;
    if (mask[m] != '?' && mask[m] != name[n]) return false;
    ++m;
    ++n;
  }
  // The mask is used up, so the match holds only if the name is used up too.
  return n == name.size();
}

bool ReferenceMatch(std::string mask, std::string name, bool ignoreCase) {
  if (mask == name) return true;
  // Erasing one star of each "**" until none is left turns "a***b" into "a*b".
  for (std::size_t at; (at = mask.find("**")) != std::string::npos;) mask.erase(at, 1);
  // After reduction, a mask of stars alone is "*", and it matches even the empty name, ahead of
  // the empty check below.
  if (mask == "*") return true;
  if (mask.empty() || name.empty()) return false;
  if (ignoreCase) {
    for (std::string* text : {&mask, &name}) {
      for (char& ch : *text) {
        // Folds a-z to upper case like the matcher's Fold; bytes such as 0xE9 stay as they are.
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
    }
  }
  return Backtrack(mask, 0, name, 0);
}

TEST(WildcardMatchTest, KnownMasksAndNames) {
  struct Case {
    std::string mask;
    std::string name;
    bool ignoreCase;
    bool expected;
  };
  // The 0xC9 and 0xE9 cases show that folding leaves bytes outside ASCII unpaired.
  const Case cases[] = {
      {"", "", false, true},
      {"", "a", false, false},
      {"a", "", false, false},
      {"*", "", false, true},
      {"*", "anything.at/all", false, true},
      {"**", "", false, true},
      {"***", "xyz", false, true},
      {"?", "x", false, true},
      {"?", "", false, false},
      {"?", "ab", false, false},
      {"a**b", "ab", false, true},
      {"a**b", "axyzb", false, true},
      {"*a", "a", false, true},
      {"*a", "ba", false, true},
      {"*a", "aa", false, true},
      {"*a", "baa", false, true},
      {"*a", "ab", false, false},
      {"*b", "bb", false, true},
      {"*b", "abb", false, true},
      {"*e", "fee", false, true},
      {"*a*", "a", false, true},
      {"*a*", "xay", false, true},
      {"*a*", "aa", false, true},
      {"*a*", "b", false, false},
      {"*?", "a", false, true},
      {"*?", "aa", false, true},
      {"*??", "a", false, false},
      {"*??", "ab", false, true},
      {"a*?", "a", false, false},
      {"a*?", "ab", false, true},
      {"userchat*", "USERCHAT.ANS", true, true},
      {"userchat*", "userchat2.asc", true, true},
      {"userchat*", "USERCHAT.ANS", false, false},
      {"USERCHAT*", "userchat.ans", true, true},
      {"a?c", "abc", false, true},
      {"a?c", "a?c", false, true},
      {"a?c", "ac", false, false},
      {"a?c", "abcd", false, false},
      {"\xC9", "\xE9", false, false},
      {"\xC9", "\xE9", true, false},
      {"\xE9", "\xE9", true, true},
      {"[ab]", "[ab]", false, true},
      {"[ab]", "a", false, false},
      {"[ab]", "b", false, false},
      {"msg_index*", "msg_index.dat", true, true},
      {"msg_index*", "msg_indey.dat", true, false},
      {"*.dat", "dir/file.dat", false, true},
      {"a*b*c", "abXbYc", false, true},
      {"a*b*c", "acb", false, false},
      {"*ab", "aab", false, true},
      {"*aab", "aaab", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name, c.ignoreCase), c.expected)
        << "mask '" << c.mask << "' name '" << c.name << "' ignoreCase " << c.ignoreCase;
  }
}

TEST(WildcardMatchTest, AgreesWithFullBacktrackingOnEveryShortPair) {
  const auto texts = testkit::WordsUpTo(5, "ab*?");
  for (const auto& mask : texts) {
    for (const auto& name : texts) {
      ASSERT_EQ(WildcardMatch(mask, name, false), ReferenceMatch(mask, name, false))
          << "mask '" << mask << "' name '" << name << "'";
    }
  }
}

TEST(WildcardMatchTest, AgreesWithFullBacktrackingWhenFolding) {
  // Masks and names mix cases, and 0xE9 and 0xC9 are added so that folding outside ASCII is
  // exercised with ignoreCase on.
  const auto masks = testkit::WordsUpTo(4, "aAb*?\xE9");
  const auto names = testkit::WordsUpTo(4, "aAB\xC9");
  for (const auto& mask : masks) {
    for (const auto& name : names) {
      for (bool ignoreCase : {false, true}) {
        ASSERT_EQ(WildcardMatch(mask, name, ignoreCase), ReferenceMatch(mask, name, ignoreCase))
            << "mask '" << mask << "' name '" << name << "' ignoreCase " << ignoreCase;
      }
    }
  }
}

TEST(WildcardMatchTest, FoldingTouchesAsciiLettersOnly) {
  // 256 x 256 byte pairs are checked for each setting, with '*' and '?' among them. The leading
  // "x" keeps both strings non-empty, so the empty-string returns never decide.
  for (int m = 0; m < 256; ++m) {
    for (int n = 0; n < 256; ++n) {
      const std::string mask = "x" + std::string(1, static_cast<char>(m));
      const std::string name = "x" + std::string(1, static_cast<char>(n));
      for (bool ignoreCase : {false, true}) {
        ASSERT_EQ(WildcardMatch(mask, name, ignoreCase), ReferenceMatch(mask, name, ignoreCase))
            << "mask byte " << m << " name byte " << n << " ignoreCase " << ignoreCase;
      }
    }
  }
}

// Full backtracking would try about 80^10 ways to place these stars before giving up.
TEST(WildcardMatchTest, ManyStarsOnALongNameAnswerAtOnce) {
  const std::string many = "*a*a*a*a*a*a*a*a*a*a";
  // With no 'b' in the name, only the latest star is moved on each failure, so this ends quickly
  // where full backtracking would not.
  EXPECT_FALSE(WildcardMatch(many + "*b", std::string(80, 'a'), false));
  EXPECT_TRUE(WildcardMatch(many + "*b", std::string(80, 'a') + "b", false));
  // ignoreCase lets each mask 'a' match 'A', but no name byte is 'b', so the match fails.
  EXPECT_FALSE(WildcardMatch(many + "?b", std::string(200, 'A'), true));
  EXPECT_TRUE(WildcardMatch(many, std::string(80, 'a'), false));
}

}  // namespace
}  // namespace tavrix
