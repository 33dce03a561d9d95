/*
 * Checks Picture's cell, region and cursor rules on their own, reading rows back as one character
 * per cell.
 */
#include "console/picture.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

// Row y of the picture as text, one character a cell.
std::string Text(const Picture& picture, int y) {
  std::string text;
  for (const Picture::Cell& cell : picture.RowAt(y)) text += cell.Bytes[0];
  return text;
}

Picture::Cell Char(char ch) {
  // Attribute 0 in each cell lets the tests see Put replace it with the one in effect.
  return Picture::Cell{{ch}, 1, 0, false};
}

TEST(Picture, PutKeepsTheAttributeInEffectAndNothingOffThePicture) {
  Picture picture;
  picture.SetAttr(0x1E);
  const Picture::Cell* kept = picture.Put(80, 25, Char('z'));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Attr, 0x1E) << "the cell's own attribute gives way";
  EXPECT_EQ(picture.At(80, 25).Bytes[0], 'z');
  for (const auto& [x, y] :
       {std::pair{0, 1}, std::pair{81, 1}, std::pair{1, 0}, std::pair{1, 26}}) {
    EXPECT_EQ(picture.Put(x, y, Char('q')), nullptr) << x << "," << y;
  }
  for (int y = 1; y <= Picture::kRows; ++y) {
    EXPECT_EQ(Text(picture, y).find('q'), std::string::npos) << "row " << y;
  }
}

TEST(Picture, ScrollingAndClearingStayInsideTheRegion) {
  Picture picture;
  for (int y = 1; y <= Picture::kRows; ++y) picture.Put(1, y, Char(static_cast<char>('A' + y - 1)));
  picture.SetRegion(5, 8);
  // With region 5 to 8, rows 6 to 8 (F, G, H) move up to rows 5 to 7, and row 8 comes in blank in
  // 0x40; rows 4 and 9 stay as they were.
  picture.ScrollRegion(0x40);
  EXPECT_EQ(Text(picture, 4)[0], 'D') << "above the region";
  EXPECT_EQ(Text(picture, 5)[0], 'F');
  EXPECT_EQ(Text(picture, 7)[0], 'H');
  EXPECT_EQ(Text(picture, 8), std::string(80, ' ')) << "the row that came in";
  EXPECT_EQ(picture.At(80, 8).Attr, 0x40);
  EXPECT_EQ(Text(picture, 9)[0], 'I') << "below the region";

  picture.SetAttr(0x17);
  picture.ClearRegion();
  for (int y = 5; y <= 8; ++y) EXPECT_EQ(picture.At(1, y).Attr, 0x17) << "row " << y;
  EXPECT_EQ(Text(picture, 4)[0], 'D');
  EXPECT_EQ(Text(picture, 9)[0], 'I');
}

TEST(Picture, RegionAndCursorAreKeptOnThePicture) {
  struct Case {
    int top, bottom, wantTop, wantBottom;
  };
  // An inverted region ends at its bottom, so (12, 4) becomes 4 to 4, and a region wholly above
  // row 1 becomes the single row 1.
  const Case cases[] = {{3, 10, 3, 10}, {0, 30, 1, 25}, {12, 4, 4, 4}, {-5, -5, 1, 1}};
  for (const Case& c : cases) {
    Picture picture;
    picture.SetRegion(c.top, c.bottom);
    EXPECT_EQ(picture.RegionTop(), c.wantTop) << c.top << "-" << c.bottom;
    EXPECT_EQ(picture.RegionBottom(), c.wantBottom) << c.top << "-" << c.bottom;
  }
  Picture picture;
  // The lastRow of 10 limits the row even though the picture has 25.
  picture.MoveCursor(200, 20, 10);
  EXPECT_EQ(picture.CursorX(), 80);
  EXPECT_EQ(picture.CursorY(), 10);
  picture.MoveCursor(-1, -1, 25);
  EXPECT_EQ(picture.CursorX(), 1);
  EXPECT_EQ(picture.CursorY(), 1);
}

}  // namespace
}  // namespace tavrix
