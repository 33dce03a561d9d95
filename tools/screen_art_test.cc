#include "tools/screen_art.h"

#include <memory>

#include <gtest/gtest.h>

#include "console/crunched_image.h"

namespace tavrix::art {
namespace {

std::string DrawingFile(const std::string& picture, const std::string& colours) {
  return "# a test\npicture\n" + picture + "end\ncolours\n" + colours + "end\n";
}

// The crunched stream decodes to the drawing: colours change where the map says, runs and
// blanks come out as long as they were, and each row starts on its own screen row.
TEST(ScreenArt, CrunchedStreamDecodesToTheDrawing) {
  const std::string picture =
      "  \u2588\u2588\u2588\u2588\u2588 ab      c\n"
      "\n"
      "\u2500\u2500\u2500\u2500\u2500\u2500xyz\n";
  const std::string colours =
      "..FFFFF.37......c\n"
      "\n"
      "888888F9A\n";
  std::string error;
  const auto drawing = ParseDrawing(DrawingFile(picture, colours), error);
  ASSERT_TRUE(drawing) << error;
  const std::vector<std::uint8_t> stream = Crunch(*drawing);
  // Runs keep the stream short: 5 blocks and 6 lines are one run each.
  EXPECT_LT(stream.size(), 30u);

  auto image = std::make_unique<ScreenImage>();
  DecodeCrunchedImage(stream, 25, *image);
  struct Want {
    int row, col;
    std::uint8_t ch, attr;
  };
  const Want cells[] = {
      {1, 3, 0xDB, 15}, {1, 7, 0xDB, 15}, {1, 9, 'a', 3},  {1, 10, 'b', 7}, {1, 17, 'c', 12},
      {3, 1, 0xC4, 8},  {3, 6, 0xC4, 8},  {3, 7, 'x', 15}, {3, 8, 'y', 9},  {3, 9, 'z', 10},
  };
  for (const Want& w : cells) {
    const auto got = image->Cells[w.row - 1][w.col - 1];
    EXPECT_EQ(got.Ch, w.ch) << w.row << "," << w.col;
    EXPECT_EQ(got.Attr, w.attr) << w.row << "," << w.col;
  }
  for (int col : {1, 2, 8, 11, 16})
    EXPECT_TRUE(image->Cells[0][col - 1].Ch == ' ' || image->Cells[0][col - 1].Ch == 0) << col;
  EXPECT_EQ(image->Cells[0][17].Ch, 0);  // nothing after the row's last character
  EXPECT_EQ(image->EndY, 3);
}

TEST(ScreenArt, FaultyDrawingsAreRefusedWithTheLine) {
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"no colour", DrawingFile("ab\n", "7\n"), "line 6: column 2 needs a colour"},
      {"colour under a blank", DrawingFile("a b\n", "777\n"), "line 6: column 2 colours a blank"},
      {"character without a byte", DrawingFile("\u20ac\n", "7\n"),
       "line 3: column 1 holds a character the screens cannot show"},
      {"rows differ", DrawingFile("a\nb\n", "7\n"), "the picture has 2 rows, the colour map 1"},
      {"no end", "picture\na\n", "no \"end\" after \"picture\""},
      {"stray line", "hello\n", "line 1: expected \"picture\" or \"colours\""},
      {"no colour map", "picture\na\nend\n", "the drawing needs a picture and a colour map"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDrawing(c.file, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace tavrix::art
