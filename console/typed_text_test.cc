/*
 * Checks character starts, completeness and cell counts on tables of cases, running each case in
 * UTF-8 mode and in byte mode.
 */
#include "console/typed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrix {
namespace {

using Starts = std::vector<std::size_t>;

TEST(TypedText, CharacterStarts) {
  struct Case {
    const char* name;
    std::string text;
    Starts utf8;  // the starts in UTF-8 mode; every byte starts one otherwise
  };
  // The names tell which rule each string exercises. In UTF-8 mode a byte that fails the lead or
  // second-byte ranges starts a character of its own.
  const Case cases[] = {
      {"empty", "", {0}},
      {"ASCII", "ab", {0, 1, 2}},
      {"two, three and four bytes", "\xC3\xA9x\xE2\x96\x88\xF0\x9F\x98\x80", {0, 2, 3, 6, 10}},
      {"a lead byte still waiting for its second byte", "a\xC3", {0, 1, 2}},
      {"three bytes begun, two typed", "\xE2\x96z", {0, 2, 3}},
      {"a stray continuation byte", "\xA9\xA9", {0, 1, 2}},
      {"bytes that lead nothing", "\xC0\xAF\xFF", {0, 1, 2, 3}},
      {"overlong and surrogate forms", "\xE0\x80\x80\xED\xA0\x80", {0, 1, 2, 3, 4, 5, 6}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}},
      {"a new lead byte ends the one before", "\xE2\xC3\xA9", {0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypedCharStarts(c.text, true), c.utf8);
    Starts bytes;
    // In byte mode every offset from 0 to the size, both ends included, starts a character.
    for (std::size_t i = 0; i <= c.text.size(); ++i) bytes.push_back(i);
    EXPECT_EQ(TypedCharStarts(c.text, false), bytes);
  }
}

TEST(TypedText, CompleteCharacters) {
  const std::string text =
      "a\xC3\xA9\xE2\x96"
      "b";
  // Offsets 0 and 1 hold whole characters. The two bytes at offset 3 are a sequence cut short,
  // which counts as one character yet is not complete.
  EXPECT_TRUE(CompleteUtf8Char(text, 0, 1));
  EXPECT_TRUE(CompleteUtf8Char(text, 1, 2));
  EXPECT_FALSE(CompleteUtf8Char(text, 3, 2)) << "cut short";
  EXPECT_FALSE(CompleteUtf8Char("\xFF", 0, 1));
}

TEST(TypedText, CellsAreColumnsInUtf8AndBytesOtherwise) {
  struct Case {
    const char* name;
    std::string text;
    int utf8;  // the cells in UTF-8 mode; every byte takes one otherwise
  };
  // A cut-short wide character takes one cell, because TypedCharCells decodes only complete
  // sequences. Box drawing lies outside the wide ranges.
  const Case cases[] = {
      {"ASCII", "ab/", 3},
      {"accented letters", "caf\xC3\xA9", 4},
      {"CJK ideographs", "\xE6\x97\xA5\xE6\x9C\xAC/", 5},
      {"Hangul and a full-width letter", "\xEA\xB0\x80\xEF\xBC\xA1", 4},
      {"a pictograph of four bytes", "\xF0\x9F\x98\x80", 2},
      {"box drawing stays narrow", "\xE2\x96\x88", 1},
      {"a wide character cut short", "\xE6\x97", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypedTextCells(c.text, true), c.utf8);
    EXPECT_EQ(TypedTextCells(c.text, false), static_cast<int>(c.text.size()));
  }
}

}  // namespace
}  // namespace tavrix
