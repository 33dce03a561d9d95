#include "console/output.h"

#include "console/resize_signal.h"

namespace tavrix {

TOutput::TOutput(bool active, int fd) : terminal_(active, fd) {
  // The size is learnt before raw mode is set so that the signal restore knows the terminal's
  // height from the start.
  terminal_.LearnSize();
  painter_.Place(terminal_.Cols(), terminal_.Rows());
  terminal_.SaveAndEnterRawMode();
  terminal_.FollowSignals();
  if (painter_.TooSmall()) {
    Repaint();
  } else {
    ClearRegion();
  }
}

TOutput::~TOutput() {
  CheckWindow();
  PutChar(13);
  PutChar(10);
  Flush();
  painter_.Leave();
  if (painter_.TooSmall()) {
    picture_.SetAttr(7);
  } else {
    // The region change homed the terminal's cursor: back below the picture's last line.
    MoveWithin(picture_.CursorX(), picture_.CursorY(), Picture::kRows);
  }
  terminal_.LeaveRawMode();
  Flush();
}

void TOutput::RestoreTerminalFromSignal() {
  Terminal::RestoreFromSignal();
}

void TOutput::BufferChar(std::uint8_t ch) {
  painter_.SendChar(ch);
}

void TOutput::BufferText(std::string_view text) {
  painter_.SendText(text);
}

void TOutput::Flush() {
  terminal_.Flush();
}

void TOutput::SetTextAttr(std::uint8_t attr) {
  if (attr == picture_.Attr()) return;
  BufferText(Painter::ColourSequence(picture_.Attr(), attr));
  picture_.SetAttr(attr);
}

void TOutput::MoveWithin(int x, int y, int lastRow) {
  picture_.MoveCursor(x, y, lastRow);
  painter_.SendCursor(picture_.CursorX(), picture_.CursorY());
  Flush();
}

void TOutput::MoveCursor(int x, int y) {
  MoveWithin(x, y, picture_.RegionBottom());
  CheckWindow();
}

void TOutput::PlaceCursor(int x, int y) {
  MoveWithin(x, y, Picture::kRows);
  CheckWindow();
}

void TOutput::SetScrollRegion(int top, int bottom, bool home) {
  SetRegion(top, bottom, home);
  CheckWindow();
}

void TOutput::SetRegion(int top, int bottom, bool home) {
  picture_.SetRegion(top, bottom);
  const int regionTop = picture_.RegionTop();
  const int regionBottom = picture_.RegionBottom();
  painter_.RegionSet(picture_);
  if (home) MoveWithin(1, regionTop, regionBottom);
  if (picture_.CursorY() > regionBottom) MoveWithin(picture_.CursorX(), regionBottom, regionBottom);
}

void TOutput::ClearScreen() {
  ClearRegion();
  CheckWindow();
}

void TOutput::ClearRegion() {
  Flush();
  picture_.ClearRegion();
  painter_.EraseRows(picture_.RegionTop(), picture_.RegionBottom());
  MoveWithin(1, picture_.RegionTop(), picture_.RegionBottom());
}

void TOutput::PutCell(int x, int y, const Cell& cell) {
  const Cell* kept = picture_.Put(x, y, cell);
  if (kept != nullptr && painter_.RowShows(y)) painter_.SendCell(*kept);
}

void TOutput::WriteChar(std::uint8_t ch) {
  PutChar(ch);
  CheckWindow();
}

void TOutput::PutChar(std::uint8_t ch) {
  const int x = picture_.CursorX();
  const int y = picture_.CursorY();
  const int bottom = picture_.RegionBottom();
  switch (ch) {
    case 8:
      BufferChar(ch);
      if (x > 1) picture_.SetCursor(x - 1, y);
      return;
    case 13:
      picture_.SetCursor(1, y);
      painter_.CarriageReturn(picture_);
      return;
    case 10:
      if (y < bottom) {
        picture_.SetCursor(x, y + 1);
        painter_.LineFeed();
      } else {
        // The row that scrolls in is blank in grey on black, whatever colour the text had.
        picture_.ScrollRegion(7);
        painter_.LineFeedScrolled(picture_);
      }
      MoveWithin(1, picture_.CursorY(), bottom);
      Flush();
      return;
    default:
      break;
  }
  PutCell(x, y, Cell{{static_cast<char>(ch)}, 1, picture_.Attr(), false});
  if (x < Picture::kCols) {
    picture_.SetCursor(x + 1, y);
    return;
  }
  // Past the last column the cursor goes on at the start of the next row, which the bottom of the
  // region scrolls in, in the attribute in effect.
  const bool scrolls = y >= bottom;
  picture_.SetCursor(1, scrolls ? y : y + 1);
  if (scrolls) {
    picture_.ScrollRegion(picture_.Attr());
    painter_.RegionScrolled(picture_);
  }
  painter_.Wrapped(picture_);
  if (scrolls) Flush();
}

void TOutput::Repaint() {
  Flush();
  terminal_.LearnSize();
  painter_.Place(terminal_.Cols(), terminal_.Rows());
  terminal_.ArmSignalRestore();
  painter_.Paint(picture_);
  if (!painter_.TooSmall()) MoveWithin(picture_.CursorX(), picture_.CursorY(), Picture::kRows);
}

void TOutput::CheckWindow() {
  ResizeSignal* signals = terminal_.Signals();
  if (signals == nullptr) return;
  bool repaint = signals->Take();
  if (signals->TakeContinued()) {
    // Stopped by a signal that cannot be caught: the shell may have changed the mode meanwhile.
    terminal_.EnterRawMode();
    repaint = true;
  }
  if (!holdSuspend_ && signals->TakeStop()) {
    Suspend();
    return;
  }
  if (repaint) Repaint();
}

void TOutput::HoldSuspend(bool hold) {
  holdSuspend_ = hold;
  if (!hold) CheckWindow();
}

void TOutput::Suspend() {
  if (!terminal_.Active()) return;
  terminal_.Stop();
  Repaint();
}

int TOutput::ResizeWakeFd() const {
  const ResizeSignal* signals = terminal_.Signals();
  return signals != nullptr ? signals->WakeFd() : -1;
}

void TOutput::Redraw() {
  if (ResizeSignal* signals = terminal_.Signals()) signals->Take();
  Repaint();
}

}  // namespace tavrix
