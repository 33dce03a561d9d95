#include "support/coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tavrix {
namespace {

// Only the length byte and the characters are written: a shorter text leaves the old field's
// tail, a longer one is cut at the capacity, and nothing outside the field changes.
TEST(ShortStringTest, WritesLengthAndCharactersOnly) {
  struct Case {
    std::string text;
    char length;
    std::string field;  // the four character bytes afterwards
  };
  const Case cases[] = {
      {"", 0, "zzzz"},
      {"ab", 2, "abzz"},
      {"abcd", 4, "abcd"},
      {"abcdef", 4, "abcd"},
  };
  for (const Case& c : cases) {
    std::string bytes = "<\x09zzzz>";
    PutShortString(bytes, 1, 4, c.text);
    EXPECT_EQ(bytes, "<" + std::string(1, c.length) + c.field + ">") << c.text;
    EXPECT_EQ(GetShortString(bytes, 1), c.text.substr(0, 4));
  }
}

TEST(ShortStringTest, ReadsNoFurtherThanTheBytes) {
  EXPECT_EQ(GetShortString(std::string(1, '\x05') + "abc", 0), "abc");
  EXPECT_EQ(GetShortString("x\xFF" + std::string(300, 'q'), 1), std::string(255, 'q'));
}

TEST(LittleEndianTest, LowestByteFirst) {
  std::string bytes(6, '.');
  PutLittleEndian(bytes, 1, 0x0A0B0C0D, 4);
  EXPECT_EQ(bytes, ".\x0D\x0C\x0B\x0A.");
  PutLittleEndian(bytes, 1, 0x1234, 2);  // only the low bytes of the value fit
  EXPECT_EQ(bytes, ".\x34\x12\x0B\x0A.");

  const unsigned char read[] = {0x0D, 0x0C, 0x0B, 0xFA, 0x99};
  EXPECT_EQ(GetLittleEndian(std::span(read, 4)), 0xFA0B0C0Du);
  EXPECT_EQ(GetLittleEndian(std::span(read, 1)), 0x0Du);
  EXPECT_EQ(GetLittleEndian(std::span(read, 0)), 0u);
  const unsigned char all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(GetLittleEndian(all), UINT64_MAX);
}

}  // namespace
}  // namespace tavrix
