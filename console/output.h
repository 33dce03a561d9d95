// The output object of the full-screen installer: owns the terminal (raw mode, size, scroll
// region), buffers everything it sends, tracks the cursor and the colour attribute, and sends
// characters in code page 437 or as UTF-8.
//
// Colour attributes are PC attribute bytes: foreground in bits 0-3, background in bits 4-6, blink
// in bit 7. Screen positions are 1-based (column, row).
#pragma once

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrix {

struct ScreenImage;

class TOutput {
 public:
  // The largest screen that the installer uses; a bigger terminal is used in its top-left part.
  static constexpr int kMaxCols = 160;
  static constexpr int kMaxRows = 60;
  static constexpr std::size_t kBufferSize = 8192;

  // Puts the terminal on `fd` into raw mode, learns its size and clears it. With `active` false
  // the object keeps all its bookkeeping but never writes to `fd` nor touches the terminal mode.
  // The descriptor stays the caller's: it is not closed.
  explicit TOutput(bool active = true, int fd = STDOUT_FILENO);
  // Ends the last line, asks the terminal for the size it had, resets the scroll region, puts
  // the cursor below the picture and gives back the terminal attributes saved at creation.
  ~TOutput();
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Gives the terminal back from a signal handler, using only async-signal-safe calls
  // (tcsetattr and write): restores the attributes that the living output object saved, and
  // writes the colour reset, a scroll region reset and a move below the screen in use, followed
  // by a new line. Does nothing when no active output object lives or when it already ran.
  // Typical use, in a handler installed for SIGTERM, SIGHUP and SIGINT:
  //   void OnSignal(int sig) {
  //     TOutput::RestoreTerminalFromSignal();
  //     signal(sig, SIG_DFL);
  //     raise(sig);
  //   }
  // The output buffer is not written: what the screen had not sent yet is lost.
  static void RestoreTerminalFromSignal();

  // Every character byte goes out as its UTF-8 encoding when true (the code-page question sets
  // it; the data-file update reads it).
  bool UseUTF8 = false;

  // Clears the scroll region in the current attribute and homes the cursor to its first row.
  // On a terminal larger than 160 x 60 only the screen in use is cleared.
  void ClearScreen();
  // Output has scrolled the window. The terminal scrolls by itself, so nothing is sent.
  void ScrollUp();
  // Sends a colour sequence when `attr` differs from the attribute in effect; does not flush.
  void SetTextAttr(std::uint8_t attr);
  // Moves to column x, row y, clamped to the screen's columns and to the scroll region's bottom.
  void MoveCursor(std::uint16_t x, std::uint16_t y);
  // Like MoveCursor, but the row may lie anywhere on the screen.
  void PlaceCursor(std::uint16_t x, std::uint16_t y);
  // Sets the scroll region to rows top to bottom (left and right take no part), kept within the
  // screen in use; a cursor below the new region is moved onto its bottom row. The terminal homes
  // its own cursor on a region change; with `home` false the tracked cursor stays where it was,
  // so a caller that writes at the cursor next moves it first.
  void SetWindow(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                 bool home);
  // Writes one character with cursor tracking: backspace, carriage return and line feed move the
  // cursor, other bytes advance it, wrap at the right edge and scroll at the region's bottom.
  void WriteChar(std::uint8_t ch);
  // Append to the buffer (as UTF-8 when UseUTF8); the buffer is written out when it fills.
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
  // the cursor and the attribute are as before afterwards. A position off the screen writes
  // nothing.
  void WriteAt(int x, int y, std::uint8_t attr, std::string_view text);
  // Writes text at column x, row y starting in attribute attr, with "|nn" colour codes, and
  // fills with spaces (in the last code's colour) up to `width` printed characters; text past
  // `width` or the right edge is dropped. Cursor and attribute are as before afterwards. A
  // position off the screen writes nothing.
  void WritePipeAt(int x, int y, std::uint8_t attr, int width, std::string_view text);

  // Decodes a crunched screen image and draws its columns x to `width` of rows y to the end of
  // the picture. The picture keeps its own place: x and y only choose what is drawn.
  void DrawCrunchedImage(std::span<const std::uint8_t> data, int width, int x, int y);
  // Draws a decoded picture; the scroll region is as before afterwards.
  void DrawScreenImage(const ScreenImage& image);

  bool Active() const { return active_; }
  std::uint8_t TextAttr() const { return textAttr_; }
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  int WindowTop() const { return windowTop_; }
  int WindowBottom() const { return windowBottom_; }
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  int TermCols() const { return termCols_; }
  int TermRows() const { return termRows_; }

 private:
  // The colour sequence that takes the terminal from attribute `from` to `to`: empty when they
  // are equal, else ESC "[" parameters "m", with a reset only where an attribute must be dropped.
  static std::string ColourSequence(std::uint8_t from, std::uint8_t to);
  void SetRawMode(bool on);
  void WriteRaw(std::string_view text);
  void Append(char byte);
  void BufferCursorSequence(int x, int y);
  void MoveWithin(int x, int y, int lastRow);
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
  int screenWidth_ = 80;
  int screenHeight_ = 25;
  int windowBottom_ = 25;
  // The terminal is wider than the screen in use, so its own wrap comes after our last column:
  // the object moves to the next row itself.
  bool wrapByHand_ = false;
  // The terminal is larger than the screen in use: clearing keeps to the screen in use.
  bool largerTerminal_ = false;
};

}  // namespace tavrix
