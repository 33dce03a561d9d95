/*
 * Keeps the picture's cells and changes them in place. Only Put checks its position; ClearRegion
 * and ScrollRegion rely on SetRegion keeping the region within rows 1 to 25.
 */
#include "console/picture.h"

#include <algorithm>

namespace tavrix {

const Picture::Cell* Picture::Put(int x, int y, Cell cell) {
  if (!Contains(x, y)) return nullptr;
  Cell& kept = cells_[y - 1][x - 1];
  kept = cell;
  kept.Attr = attr_;
  return &kept;
}

void Picture::ClearRegion() {
  for (int row = regionTop_; row <= regionBottom_; ++row) {
    cells_[row - 1].fill(Cell{{' '}, 1, attr_, false});
  }
}

void Picture::ScrollRegion(std::uint8_t fillAttr) {
  // Copying from the top down reads each row below before that row is overwritten.
  for (int row = regionTop_; row < regionBottom_; ++row) cells_[row - 1] = cells_[row];
  cells_[regionBottom_ - 1].fill(Cell{{' '}, 1, fillAttr, false});
}

void Picture::MoveCursor(int x, int y, int lastRow) {
  cursorX_ = std::clamp(x, 1, kCols);
  cursorY_ = std::clamp(y, 1, lastRow);
}

void Picture::SetRegion(int top, int bottom) {
  // Bottom is clamped first so that top can be kept at or above it: (12, 4) gives 4 to 4.
  regionBottom_ = std::clamp(bottom, 1, kRows);
  regionTop_ = std::clamp(top, 1, regionBottom_);
}

}  // namespace tavrix
