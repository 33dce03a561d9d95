// The picture that the screens draw on: 80 x 25 cells, each a character in a colour attribute,
// with the cursor, the attribute in effect and the scroll region. Plain data: it sends nothing
// and knows no terminal; the output object keeps it and has it painted (console/painter.h).
//
// Positions are 1-based (column, row). Colour attributes are PC attribute bytes: foreground in
// bits 0-3, background in bits 4-6, blink in bit 7.
#pragma once

#include <array>
#include <cstdint>

namespace tavrix {

class Picture {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  // What a cell holds: a code page 437 character, converted as it is sent, or the bytes of one
  // typed UTF-8 character, sent as they are (none for the second cell of a double-width one).
  struct Cell {
    std::array<char, 4> Bytes{' '};
    std::uint8_t Size = 1;
    std::uint8_t Attr = 7;
    bool Raw = false;
  };
  using Row = std::array<Cell, kCols>;

  static bool Contains(int x, int y) { return x >= 1 && x <= kCols && y >= 1 && y <= kRows; }

  const Row& RowAt(int y) const { return cells_[y - 1]; }
  const Cell& At(int x, int y) const { return cells_[y - 1][x - 1]; }

  // Keeps `cell` at (x, y) in the attribute in effect and returns it as kept; nothing (null)
  // for a position off the picture.
  const Cell* Put(int x, int y, Cell cell);
  // Blanks the rows of the scroll region in the attribute in effect.
  void ClearRegion();
  // Moves the rows of the scroll region up by one; the bottom row comes in blank in `fillAttr`.
  void ScrollRegion(std::uint8_t fillAttr);

  std::uint8_t Attr() const { return attr_; }
  void SetAttr(std::uint8_t attr) { attr_ = attr; }

  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  // Takes the cursor to (x, y) as it is, for the moves that follow a written character.
  void SetCursor(int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
  }
  // Takes the cursor to (x, y) kept within the columns and within rows 1 to `lastRow`.
  void MoveCursor(int x, int y, int lastRow);

  int RegionTop() const { return regionTop_; }
  int RegionBottom() const { return regionBottom_; }
  // Sets the scroll region to rows top to bottom, kept within the picture (a region beyond it
  // would let scrolling reach rows that are not the picture's).
  void SetRegion(int top, int bottom);
  bool RegionIsWhole() const { return regionTop_ == 1 && regionBottom_ == kRows; }

 private:
  std::array<Row, kRows> cells_{};
  std::uint8_t attr_ = 7;
  int cursorX_ = 1;
  int cursorY_ = 1;
  int regionTop_ = 1;
  int regionBottom_ = kRows;
};

}  // namespace tavrix
