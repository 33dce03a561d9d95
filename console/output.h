// The output object of the full-screen installer: owns the terminal (raw mode, size, scroll
// region), buffers everything it sends, tracks the cursor and the colour attribute, and sends
// characters in code page 437, as UTF-8 or as plain ASCII.
//
// The screens draw on a picture of 80 x 25 cells; the object places it on the terminal as it
// is now: as it stands on a terminal of exactly that size, centred both ways on a larger one,
// and on a terminal of 24 rows without picture row 24, which no screen uses (it lies between
// the work area and the bottom frame line). It keeps a copy of every cell, so that a change of
// the window's size (SIGWINCH) or a request (Ctrl-L) repaints the whole picture without the
// screens' help; below 80 x 24 it shows a one-line notice instead until the window is larger.
//
// Colour attributes are PC attribute bytes: foreground in bits 0-3, background in bits 4-6, blink
// in bit 7. Screen positions are 1-based (column, row) on the picture.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrix {

struct ScreenImage;
class ResizeSignal;

// The characters a terminal shows: code page 437, its characters as UTF-8, or plain ASCII with
// stand-ins for every byte from 128 up (CharToAscii) where it shows neither.
enum class Charset { kCp437, kUtf8, kAscii };

// The size the terminal on `fd` reports; nothing when it reports none (no terminal, 0 x 0).
struct WindowSize {
  int cols = 0;
  int rows = 0;
};
std::optional<WindowSize> QueryWindowSize(int fd);

class TOutput {
 public:
  // The picture that the screens draw on, and the smallest terminal that shows all of it.
  static constexpr int kPictureCols = 80;
  static constexpr int kPictureRows = 25;
  static constexpr int kMinCols = 80;
  static constexpr int kMinRows = 24;
  static constexpr std::size_t kBufferSize = 8192;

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
  void SetCharset(Charset charset) { charset_ = charset; }
  Charset CurrentCharset() const { return charset_; }
  bool Utf8() const { return charset_ == Charset::kUtf8; }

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

  bool Active() const { return active_; }
  std::uint8_t TextAttr() const { return textAttr_; }
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  int RegionTop() const { return windowTop_; }
  int RegionBottom() const { return windowBottom_; }
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  // The terminal's size as last learnt.
  int TermCols() const { return termCols_; }
  int TermRows() const { return termRows_; }
  // Where the picture's column 1 and row 1 lie on the terminal, and the picture row left out
  // on a terminal of 24 rows (0 when none is).
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }
  int HiddenRow() const { return hiddenRow_; }
  // The terminal is smaller than 80 x 24: the notice shows, nothing of the picture.
  bool TooSmall() const { return tooSmall_; }

 private:
  // What a picture cell holds: a code page 437 character, converted as it is sent, or the bytes
  // of one typed UTF-8 character, sent as they are.
  struct Cell {
    std::array<char, 4> bytes{' '};
    std::uint8_t size = 1;
    std::uint8_t attr = 7;
    bool raw = false;
  };

  // The colour sequence that takes the terminal from attribute `from` to `to`: empty when they
  // are equal, else ESC "[" parameters "m", with a reset only where an attribute must be dropped.
  static std::string ColourSequence(std::uint8_t from, std::uint8_t to);
  void SetRawMode(bool on);
  // Raw mode from the attributes saved at creation, after a stop.
  void EnterRawMode();
  void Append(char byte);
  void AppendCell(const Cell& cell);
  void BufferCursorSequence(int x, int y);
  void MoveWithin(int x, int y, int lastRow);
  void SetRegion(int top, int bottom, bool home);
  void ClearRegion();
  void PutChar(std::uint8_t ch);
  // Runs `draw` with the cursor at (x, y) and the attribute attr, then puts both back as they
  // were; does nothing when (x, y) lies off the picture.
  template <typename Draw>
  void DrawInPlace(int x, int y, std::uint8_t attr, Draw draw);
  void PutCell(int x, int y, const Cell& cell);
  void ScrollRegion(std::uint8_t fillAttr);
  void PaintRows(int top, int bottom, std::uint8_t& attr);
  void Repaint();
  // Places the picture on a terminal of cols x rows.
  void Layout(int cols, int rows);
  int TerminalRow(int y) const;
  bool RowShows(int y) const { return !tooSmall_ && y != hiddenRow_; }
  // The picture lies on the terminal cell for cell as it is drawn, so the terminal's own
  // wrapping, scrolling and line ends can be used; otherwise the object moves and repaints.
  bool Exact() const { return exact_; }
  void ArmSignalRestore();
  void DisarmSignalRestore();

  int fd_;
  bool active_;
  termios savedTermios_{};
  bool haveSavedTermios_ = false;
  int termCols_ = 80;
  int termRows_ = 25;
  std::array<char, kBufferSize> outBuf_{};
  std::size_t outLen_ = 0;
  std::uint8_t textAttr_ = 7;
  int windowTop_ = 1;
  int cursorX_ = 1;
  int cursorY_ = 1;
  int screenWidth_ = kPictureCols;
  int screenHeight_ = kPictureRows;
  int windowBottom_ = kPictureRows;
  int originX_ = 1;
  int originY_ = 1;
  int hiddenRow_ = 0;
  bool tooSmall_ = false;
  bool exact_ = true;
  // Nothing is sent while the notice of a too small window shows.
  bool muted_ = false;
  bool holdSuspend_ = false;
  Charset charset_ = Charset::kCp437;
  std::array<std::array<Cell, kPictureCols>, kPictureRows> cells_{};
  std::unique_ptr<ResizeSignal> resize_;
};

}  // namespace tavrix
