// Crunched screen images: coloured text pictures stored as a compact stream, and the screen-sized
// layout that the stream is decoded into before it is drawn.
//
// Stream codes, read from the first byte to the last; decoding starts at column 1, row 1 in
// attribute 7:
//   0-15    foreground = the byte; background and blink stay
//   16-23   background = byte - 16, blink off; foreground stays
//   24      next row, column 1
//   25 N    N + 1 spaces in the current attribute
//   26 N C  N + 1 copies of character C in the current attribute
//   27-31   no effect
//   32-255  one cell: this character in the current attribute
// Only code 24 starts a new row: there is no wrap at any width.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tavrix {

struct ScreenImage {
  static constexpr int kRows = 60;
  static constexpr int kCols = 160;

  struct Cell {
    std::uint8_t Attr = 0;
    std::uint8_t Ch = 0;  // 0: never written, drawn as a space
  };

  // Cells[row - 1][column - 1]; a cell that the stream never wrote holds attribute 0, character 0.
  std::array<std::array<Cell, kCols>, kRows> Cells{};
  std::uint8_t EndX = 1;     // column after the last decoded cell (at most kCols + 1)
  std::uint8_t EndY = 1;     // row at the end of the stream, at most the screen's height
  std::uint8_t EndAttr = 7;  // attribute in effect at the end of the stream
  std::uint8_t FirstColumn = 1;
  std::uint8_t LastColumn = 1;
  std::uint8_t FirstRow = 1;
  std::uint8_t LastRow = 1;
};

// Decodes `data` into the layout; rows past `screenHeight` end at that row. Cells beyond the
// layout's 60 rows or 160 columns are dropped, and a run code cut short by the end of the data
// ends the stream. Only Cells, EndX, EndY and EndAttr are set.
void DecodeCrunchedImage(std::span<const std::uint8_t> data, int screenHeight, ScreenImage& image);

}  // namespace tavrix
