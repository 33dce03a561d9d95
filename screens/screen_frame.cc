#include "screens/screen_frame.h"

#include <string>

#include "console/colours.h"
#include "installer/product.h"
#include "screens/header_image.h"
#include "support/delay.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr int kHeaderWidth = 80;
constexpr int kTitleRow = 13;
constexpr int kCopyrightRow = 14;
constexpr int kCentreWidth = 79;
constexpr int kWorkTop = 13;
constexpr int kWorkBottom = 24;

constexpr char kMiddleDot = '\xFA';
constexpr char kHorizontalLine = '\xC4';

// A middle dot, a hyphen, `lines` horizontal lines, two hyphens and a middle dot.
std::string WipeBar(int lines) {
  return std::string(1, kMiddleDot) + "-" +
         std::string(static_cast<std::size_t>(lines), kHorizontalLine) + "--" +
         std::string(1, kMiddleDot);
}

}  // namespace

void DrawHeader(TOutput& output) {
  output.ClearScreen();
  output.DrawCrunchedImage(HeaderImage(), kHeaderWidth, 1, 1);
  output.WriteAt(1, kTitleRow, kGrey, PadCenter(kTitle, kCentreWidth, ' '));
  output.WriteAt(1, kCopyrightRow, kGrey, PadCenter(kCopyrightLine, kCentreWidth, ' '));
}

void ClearWorkArea(TOutput& output) {
  const std::string blanks(kCentreWidth, ' ');
  for (int row = kWorkTop; row <= kWorkBottom; ++row) {
    output.MoveCursor(1, row);
    output.WriteText(blanks);
  }
}

void WipeScreen(TOutput& output) {
  const std::string fullBar = WipeBar(75);
  const std::string blankRow(80, ' ');
  // The bars start on rows 1 and 25 and meet on row 13, blanking the rows they leave.
  for (int step = 1; step <= 13; ++step) {
    const int bottom = 26 - step;
    if (step > 1) {
      output.WriteAt(1, step - 1, kBlack, blankRow);
      output.WriteAt(1, bottom + 1, kBlack, blankRow);
    }
    output.WriteAt(1, step, kDarkGrey, fullBar);
    output.WriteAt(1, bottom, kDarkGrey, fullBar);
    Delay(15);
  }
  // The bar on row 13 loses one character on each side per step, down to five.
  for (int lines = 74; lines >= 0; lines -= 2) {
    output.WriteAt(1, 13, kDarkGrey, PadCenter(WipeBar(lines), 80, ' '));
    Delay(7);
  }
  output.SetTextAttr(kGrey);
  output.ClearScreen();
}

}  // namespace tavrix
