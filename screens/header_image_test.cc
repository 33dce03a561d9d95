#include "screens/header_image.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "console/crunched_image.h"
#include "testkit/files.h"
#include "tools/screen_art.h"

namespace tavrix {
namespace {

// The picture that the installer draws is the drawing, cell for cell: every character in its
// colour on black, every blank a blank.
TEST(HeaderImage, MatchesItsDrawing) {
  const std::string text = testkit::ReadFile(TAVRIX_SOURCE_DIR "/screens/header_art.txt");
  ASSERT_FALSE(text.empty());
  std::string error;
  const auto drawing = art::ParseDrawing(text, error);
  ASSERT_TRUE(drawing) << error;
  ASSERT_EQ(drawing->rows.size(), 25u);

  auto image = std::make_unique<ScreenImage>();
  DecodeCrunchedImage(HeaderImage(), 25, *image);
  EXPECT_EQ(image->EndY, 25);
  for (int row = 1; row <= 25; ++row) {
    const auto& cells = drawing->rows[static_cast<std::size_t>(row - 1)];
    for (int col = 1; col <= 80; ++col) {
      const ScreenImage::Cell got = image->Cells[row - 1][col - 1];
      const bool drawn = static_cast<std::size_t>(col) <= cells.size();
      const art::Cell want = drawn ? cells[static_cast<std::size_t>(col - 1)] : art::Cell{};
      SCOPED_TRACE(testing::Message() << "row " << row << ", column " << col);
      if (want.Blank()) {
        EXPECT_TRUE(got.Ch == 0 || got.Ch == ' ') << int{got.Ch};
        EXPECT_EQ(got.Attr & 0xF0, 0);
      } else {
        EXPECT_EQ(got.Ch, want.ch);
        EXPECT_EQ(got.Attr, want.fg);
      }
    }
  }
}

// The layout the title screen relies on: the logo on rows 1 to 11, the web-site line on row 23
// in grey, dark grey and white, the bottom frame line on row 25, nothing else.
TEST(HeaderImage, LogoWebLineAndFrameOnTheirOwnRows) {
  auto image = std::make_unique<ScreenImage>();
  DecodeCrunchedImage(HeaderImage(), 25, *image);
  auto blank = [&](int row) {
    for (const auto& cell : image->Cells[row - 1]) {
      if (cell.Ch != 0 && cell.Ch != ' ') return false;
    }
    return true;
  };
  for (int row = 12; row <= 22; ++row) EXPECT_TRUE(blank(row)) << row;
  EXPECT_TRUE(blank(24));
  EXPECT_FALSE(blank(3));
  std::set<int> webColours;
  for (const auto& cell : image->Cells[22]) {
    if (cell.Ch != 0 && cell.Ch != ' ') webColours.insert(cell.Attr);
  }
  EXPECT_EQ(webColours, (std::set<int>{7, 8, 15}));

  const auto& frame = image->Cells[24];
  EXPECT_EQ(frame[0].Ch, 0xC0);
  for (int col = 2; col <= 78; ++col) EXPECT_EQ(frame[col - 1].Ch, 0xC4) << col;
  EXPECT_EQ(frame[78].Ch, 0xD9);
  for (int col = 1; col <= 79; ++col) EXPECT_EQ(frame[col - 1].Attr, 8) << col;
  EXPECT_EQ(frame[79].Ch, 0);
}

}  // namespace
}  // namespace tavrix
