#include "console/pipe_code.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

using namespace std::string_literals;

TEST(PipeCodeTest, ReadsTheCodesAndLeavesEveryOtherPipeOrdinary) {
  struct Case {
    std::string digits;
    int expected;
  };
  const Case cases[] = {
      // Two decimal digits.
      {"00", 0},
      {"01", 1},
      {"07", 7},
      {"15", 15},
      {"31", 31},
      {"32", -1},
      {"99", -1},
      // One digit, alone, beside a blank or a zero byte, or after a "+".
      {"5", 5},
      {"9", 9},
      {"0", -1},
      {" 5", 5},
      {"\t5", 5},
      {"5 ", 5},
      {"5\0"s, 5},
      {"+5", 5},
      {"+0", -1},
      {" 0", -1},
      {"0 ", -1},
      {"0\0"s, -1},
      {"-5", -1},
      {"5\t", -1},
      {"\0"s + "5", -1},
      // Hexadecimal after "x" or "X", binary after "%"; "$" and "&" are not prefixes.
      {"x1", 1},
      {"xa", 10},
      {"XF", 15},
      {"Xf", 15},
      {"x0", -1},
      {"xg", -1},
      {"%1", 1},
      {"%0", -1},
      {"$1", -1},
      {"&7", -1},
      {"0x", -1},
      {"1F", -1},
      // Nothing to read.
      {"", -1},
      {" ", -1},
      {"  ", -1},
      {" \t", -1},
      {"\t ", -1},
      {"\0"s, -1},
      {"\0\0"s, -1},
      {"x", -1},
      {"x ", -1},
      {"+", -1},
      {"+ ", -1},
      {"|0", -1},
      {"a5", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PipeCode(c.digits), c.expected) << "digits '" << c.digits << "'";
  }
}

}  // namespace
}  // namespace tavrix
