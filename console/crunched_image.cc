/*
 * Turns a crunched stream into a screen-sized layout of attribute and character cells, then draws
 * a chosen part of it. The output's scroll region is set to the whole screen while drawing and
 * restored afterwards. The cursor is then left where the stream ended, in the stream's last
 * attribute.
 */
#include "console/crunched_image.h"

#include <algorithm>

#include "console/output.h"

namespace tavrix {

void DecodeCrunchedImage(std::span<const std::uint8_t> data, int screenHeight, ScreenImage& image) {
  // Cleared so that cells from an earlier decode into the same image never show.
  image.Cells = {};
  std::uint8_t attr = 7;
  // Row and column stop counting one past the layout: nothing beyond it is kept.
  int row = 1;
  int col = 1;
  auto put = [&](std::uint8_t ch) {
    if (row <= ScreenImage::kRows && col <= ScreenImage::kCols) {
      image.Cells[row - 1][col - 1] = {attr, ch};
    }
    // Capped at kCols + 1 so EndX stays within a byte: 170 characters leave col at 161.
    col = std::min(col + 1, ScreenImage::kCols + 1);
  };
  const std::size_t length = data.size();
  for (std::size_t k = 0; k < length; ++k) {
    const std::uint8_t b = data[k];
    if (b < 16) {
      // Only the low nibble changes: attribute 0x47 with byte 9 gives 0x49.
      attr = static_cast<std::uint8_t>((attr & 0xF0) | b);
    } else if (b < 24) {
      // (b - 16) * 16 is at most 0x70, so blink is cleared: byte 20 on attribute 7 gives 0x47.
      attr = static_cast<std::uint8_t>((b - 16) * 16 + attr % 16);
    } else if (b == 24) {
      row = std::min(row + 1, ScreenImage::kRows + 1);
      col = 1;
    } else if (b == 25) {
      // A run code without its count ends decoding rather than being skipped.
      if (k + 1 >= length) break;
      // The loop runs N + 1 times, so count 255 writes 256 spaces.
      for (int n = data[++k]; n >= 0; --n) put(' ');
    } else if (b == 26) {
      if (k + 2 >= length) break;
      const std::uint8_t ch = data[k + 2];
      for (int n = data[k + 1]; n >= 0; --n) put(ch);
      k += 2;
    } else if (b >= 32) {
      put(b);
    }
  }
  image.EndX = static_cast<std::uint8_t>(col);
  image.EndY = static_cast<std::uint8_t>(std::min(row, screenHeight));
  image.EndAttr = attr;
}

void TOutput::DrawCrunchedImage(std::span<const std::uint8_t> data, int width, int x, int y) {
  ScreenImage image;
  // x and y pick the first column and row drawn; each cell is still drawn at its own position.
  // Rows after EndY are not drawn.
  DecodeCrunchedImage(data, Picture::kRows, image);
  image.FirstColumn = static_cast<std::uint8_t>(std::clamp(x, 1, ScreenImage::kCols));
  image.LastColumn = static_cast<std::uint8_t>(std::clamp(width, 0, Picture::kCols));
  image.FirstRow = static_cast<std::uint8_t>(std::clamp(y, 1, ScreenImage::kRows));
  image.LastRow = image.EndY;
  DrawScreenImage(image);
}

void TOutput::DrawScreenImage(const ScreenImage& image) {
  const int top = picture_.RegionTop();
  const int bottom = picture_.RegionBottom();
  // The full-screen region lets rows below the caller's scroll region be drawn.
  SetRegion(1, Picture::kRows, false);
  // Never past the screen in use nor the layout, whatever the caller asked for.
  const int lastRow =
      std::min({static_cast<int>(image.LastRow), Picture::kRows, ScreenImage::kRows});
  const int lastCol =
      std::min({static_cast<int>(image.LastColumn), Picture::kCols, ScreenImage::kCols});
  for (int r = std::max<int>(image.FirstRow, 1); r <= lastRow; ++r) {
    MoveWithin(image.FirstColumn, r, picture_.RegionBottom());
    for (int c = std::max<int>(image.FirstColumn, 1); c <= lastCol; ++c) {
      const ScreenImage::Cell& cell = image.Cells[r - 1][c - 1];
      SetTextAttr(cell.Attr);
      // Never-written cells are drawn as spaces in attribute 0, black on black.
      PutCell(c, r, Cell{{static_cast<char>(cell.Ch == 0 ? ' ' : cell.Ch)}, 1, cell.Attr, false});
    }
  }
  SetTextAttr(image.EndAttr);
  // The region change homes the terminal's cursor, so the end position is sent after it.
  SetRegion(top, bottom, false);
  // As the tests show, an end position below the region leaves the cursor on the region's bottom
  // row.
  MoveWithin(image.EndX, image.EndY, picture_.RegionBottom());
  Flush();
  CheckWindow();
}

}  // namespace tavrix
