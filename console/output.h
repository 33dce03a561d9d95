// The output object of the full-screen installer, the one that the screens draw through. It
// keeps the picture they draw on (console/picture.h), the terminal it shows on
// (console/terminal.h) and the painting of one onto the other (console/painter.h): every
// operation changes the picture and sends what changed. Since it keeps every cell, a change of
// the window's size (SIGWINCH) or a request (Ctrl-L) paints the whole picture anew without the
// screens' help; below 80 x 24 a one-line notice shows instead until the window is larger.
//
// Colour attributes are PC attribute bytes: foreground in bits 0-3, background in bits 4-6, blink
// in bit 7. Screen positions are 1-based (column, row) on the picture.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "console/painter.h"
#include "console/picture.h"
#include "console/terminal.h"

namespace tavrix {

struct ScreenImage;

class TOutput {
 public:
  // The smallest terminal that shows all of the picture.
  static constexpr int kMinCols = Painter::kMinCols;
  static constexpr int kMinRows = Painter::kMinRows;

  // Puts the terminal on `fd` into raw mode, learns its size and clears it; an active object on
  // a terminal also follows the window's changes of size from then on. With `active` false the
  // object keeps all its bookkeeping but never writes to `fd` nor touches the terminal mode. A
  // descriptor whose size is unknown is taken as 80 x 25. The descriptor stays the caller's.
  explicit TOutput(bool active = true, int fd = STDOUT_FILENO);
  // Ends the last line, resets the scroll region to the whole terminal, puts the cursor below
  // the picture's last line and gives back the terminal attributes saved at creation. The
  // window's size is left as the operator has it.
  ~TOutput();
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Gives the terminal back from a signal handler, using only async-signal-safe calls
  // (tcsetattr and write): restores the attributes that the living output object saved, and
  // writes the colour reset, a scroll region reset and a move to the terminal's last row,
  // followed by a new line. Does nothing when no active output object lives or when it already
  // ran. Typical use, in a handler installed for SIGTERM, SIGHUP and SIGINT:
  //   void OnSignal(int sig) {
  //     TOutput::RestoreTerminalFromSignal();
  //     signal(sig, SIG_DFL);
  //     raise(sig);
  //   }
  // The output buffer is not written: what the screen had not sent yet is lost.
  static void RestoreTerminalFromSignal();

  // How character bytes go out; the code-page question chooses it, the data-file update reads
  // it. Code page 437 by default.
  void SetCharset(Charset charset) { painter_.SetCharset(charset); }
  Charset CurrentCharset() const { return painter_.CurrentCharset(); }
  bool Utf8() const { return CurrentCharset() == Charset::kUtf8; }

  // Clears the scroll region in the current attribute and homes the cursor to its first row.
  // Clearing the whole picture clears the whole terminal.
  void ClearScreen();
  // Sends a colour sequence when `attr` differs from the attribute in effect; does not flush.
  void SetTextAttr(std::uint8_t attr);
  // Moves to column x, row y, clamped to the picture's columns and to the scroll region's bottom.
  void MoveCursor(int x, int y);
  // Like MoveCursor, but the row may lie anywhere on the picture.
  void PlaceCursor(int x, int y);
  // Sets the scroll region to rows top to bottom, kept within the picture; a cursor below the
  // new region is moved onto its bottom row. The terminal homes its own cursor on a region
  // change; with `home` false the tracked cursor stays where it was, so a caller that writes at
  // the cursor next moves it first.
  void SetScrollRegion(int top, int bottom, bool home);
  // Writes one character with cursor tracking: backspace, carriage return and line feed move the
  // cursor, other bytes advance it, wrap at the right edge and scroll at the region's bottom.
  void WriteChar(std::uint8_t ch);
  // Append to the buffer, in the character set chosen, without taking a cell of the picture:
  // for the control sequences. The buffer is written out when it fills.
  void BufferChar(std::uint8_t ch);
  void BufferText(std::string_view text);
  // Writes the buffer to the descriptor in one call; a failed or short write loses those bytes.
  void Flush();

  // Writes text at the cursor (the first 255 bytes), then flushes.
  void WriteText(std::string_view text);
  // Writes text with carriage return and line feed, 255 bytes in all: a text of 254 bytes keeps
  // its carriage return but loses the line feed.
  void WriteLine(std::string_view text);
  // Writes text at column x, row y in attribute attr, cut at the right edge, bytes as they are;
  // the cursor and the attribute are as before afterwards. A position off the picture writes
  // nothing.
  void WriteAt(int x, int y, std::uint8_t attr, std::string_view text);
  // Writes text at column x, row y starting in attribute attr, with "|nn" colour codes, and
  // fills with spaces (in the last code's colour) up to `width` printed characters; text past
  // `width` or the right edge is dropped. Cursor and attribute are as before afterwards. A
  // position off the picture writes nothing.
  void WritePipeAt(int x, int y, std::uint8_t attr, int width, std::string_view text);
  // Writes text that the operator typed at column x, row y in attribute attr, one character per
  // cell (console/typed_text.h), at most `cells` cells and never past the right edge. In UTF-8
  // mode a complete UTF-8 character goes out as it was typed, in the two cells of a
  // double-width one where it is such; a byte from 128 up that makes no character, or any such
  // byte in ASCII mode, shows as "?". Cursor and attribute are as before afterwards.
  void WriteTypedAt(int x, int y, std::uint8_t attr, std::string_view text, int cells);

  // Decodes a crunched screen image and draws its columns x to `width` of rows y to the end of
  // the picture. The picture keeps its own place: x and y only choose what is drawn.
  void DrawCrunchedImage(std::span<const std::uint8_t> data, int width, int x, int y);
  // Draws a decoded picture; the scroll region is as before afterwards.
  void DrawScreenImage(const ScreenImage& image);

  // Repaints the picture at the terminal's size when the window changed size since the last
  // look, and after the process went on from a stop that it did not ask for itself (raw mode
  // set again first); suspends (Suspend) when a stop was asked from outside (SIGTSTP) and
  // suspends are not held. Every operation above looks when it is done; a wait for keys calls
  // it when ResizeWakeFd becomes readable.
  void CheckWindow();
  // Readable once the window has changed size or a stop or continue signal came; -1 when the
  // object does not follow the window.
  int ResizeWakeFd() const;
  // Gives the terminal back as on leaving (colour, scroll region, cursor on the last row, the
  // attributes saved at creation) and stops the process as the shell's job control does; once
  // it goes on, takes the terminal again (raw mode) and paints the whole picture anew. An
  // object that is not active does nothing.
  void Suspend();
  // While held, a stop asked from outside waits; it takes effect when the hold ends. An
  // installation holds it, so that no file is left half-written while the process is stopped.
  void HoldSuspend(bool hold);
  // Asks the terminal's size again and paints the whole picture anew (Ctrl-L).
  void Redraw();

  bool Active() const { return terminal_.Active(); }
  std::uint8_t TextAttr() const { return picture_.Attr(); }
  int CursorX() const { return picture_.CursorX(); }
  int CursorY() const { return picture_.CursorY(); }
  int RegionTop() const { return picture_.RegionTop(); }
  int RegionBottom() const { return picture_.RegionBottom(); }
  int ScreenWidth() const { return Picture::kCols; }
  int ScreenHeight() const { return Picture::kRows; }
  // Where the picture's column 1 and row 1 lie on the terminal, and the picture row left out
  // on a terminal of 24 rows (0 when none is).
  int OriginX() const { return painter_.OriginX(); }
  int OriginY() const { return painter_.OriginY(); }
  int HiddenRow() const { return painter_.HiddenRow(); }
  // The terminal is smaller than 80 x 24: the notice shows, nothing of the picture.
  bool TooSmall() const { return painter_.TooSmall(); }

 private:
  using Cell = Picture::Cell;

  // Takes the cursor to (x, y), kept within the columns and rows 1 to lastRow, and sends it.
  void MoveWithin(int x, int y, int lastRow);
  void SetRegion(int top, int bottom, bool home);
  void ClearRegion();
  void PutChar(std::uint8_t ch);
  // Runs `draw` with the cursor at (x, y) and the attribute attr, then puts both back as they
  // were; does nothing when (x, y) lies off the picture.
  template <typename Draw>
  void DrawInPlace(int x, int y, std::uint8_t attr, Draw draw);
  // Keeps a cell at (x, y) in the attribute in effect and sends it where its row shows.
  void PutCell(int x, int y, const Cell& cell);
  // Learns the terminal's size and paints the whole picture at it.
  void Repaint();

  // Declared in this order: the painter sends through the terminal.
  Terminal terminal_;
  Painter painter_{terminal_};
  Picture picture_;
  bool holdSuspend_ = false;
};

}  // namespace tavrix
