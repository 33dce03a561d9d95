#include "screens/fatal_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrix {
namespace {

using Lines = std::vector<std::string>;

// Lines break at spaces; a word wider than a line (a long directory) breaks between its
// characters, a double-width character never across two lines.
TEST(FatalError, LinesBreakAtSpacesAndLongWordsBetweenCharacters) {
  const std::string ideograph = "\xE6\x97\xA5";
  struct Case {
    const char* name;
    std::string text;
    int width;
    bool utf8;
    Lines expected;
  };
  const Case cases[] = {
      {"fits", "ERROR: disk full", 20, false, {"ERROR: disk full"}},
      {"breaks at the last space that fits",
       "Unable to update /srv/bbs/data/x.dat",
       20,
       false,
       {"Unable to update", "/srv/bbs/data/x.dat"}},
      {"a word wider than a line",
       "in /aaaaaaaaaabbbbbbbbbb: 12 KiB",
       10,
       false,
       {"in", "/aaaaaaaaa", "abbbbbbbbb", "b: 12 KiB"}},
      {"a double-width character goes to the next line whole",
       "/abcd" + ideograph + "/",
       6,
       true,
       {"/abcd", ideograph + "/"}},
      {"code page 437 counts bytes", "/abcd" + ideograph, 6, false, {"/abcd\xE6", "\x97\xA5"}},
      {"empty", "", 10, false, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapText(c.text, c.width, c.utf8), c.expected);
  }
}

}  // namespace
}  // namespace tavrix
