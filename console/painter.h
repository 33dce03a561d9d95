// The painting of the picture (console/picture.h) onto the terminal (console/terminal.h): where
// the picture lies on the terminal as it is now, the cursor and colour sequences that take the
// terminal from what it shows to what the picture holds, the characters in the terminal's
// character set, and the rows painted anew after a change the terminal cannot make itself.
//
// The picture lies as it stands on a terminal of exactly 80 x 25, centred both ways on a larger
// one, and on a terminal of 24 rows without picture row 24, which no screen uses (it lies
// between the work area and the bottom frame line). Below 80 x 24 a one-line notice shows
// instead, and nothing is sent until the picture is painted again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/picture.h"
#include "console/terminal.h"

namespace tavrix {

// The characters a terminal shows: code page 437, its characters as UTF-8, or plain ASCII with
// stand-ins for every byte from 128 up (CharToAscii) where it shows neither.
enum class Charset { kCp437, kUtf8, kAscii };

class Painter {
 public:
  // The smallest terminal that shows all of the picture.
  static constexpr int kMinCols = 80;
  static constexpr int kMinRows = 24;

  explicit Painter(Terminal& terminal) : terminal_(terminal) {}

  // Places the picture on a terminal of cols x rows.
  void Place(int cols, int rows);
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }
  int HiddenRow() const { return hiddenRow_; }
  bool TooSmall() const { return tooSmall_; }
  // A picture row the terminal shows.
  bool RowShows(int y) const { return !tooSmall_ && y != hiddenRow_; }

  Charset CurrentCharset() const { return charset_; }
  void SetCharset(Charset charset) { charset_ = charset; }

  // The colour sequence that takes the terminal from attribute `from` to `to`: empty when they
  // are equal, else ESC "[" parameters "m", with a reset only where an attribute must be dropped.
  static std::string ColourSequence(std::uint8_t from, std::uint8_t to);

  // Sends a character byte in the character set, text byte by byte, a cell.
  void SendChar(std::uint8_t ch);
  void SendText(std::string_view text);
  void SendCell(const Picture::Cell& cell);
  // Sends the cursor move to picture column x, row y.
  void SendCursor(int x, int y);
  // Blanks the picture's rows top to bottom on the terminal, then sends the cursor home.
  void EraseRows(int top, int bottom);

  // What follows a change of the picture that the terminal may make itself where the picture
  // fills it exactly (Exact), and that the painter makes otherwise by moving and painting:
  // the scroll region set (the terminal gets it at once, or keeps the whole screen as its own);
  void RegionSet(const Picture& picture);
  // a carriage return that took the cursor to column 1;
  void CarriageReturn(const Picture& picture);
  // a line feed that took the cursor down within the region;
  void LineFeed();
  // a line feed on the region's bottom row, after which the region scrolled in a blank row in
  // grey on black, whatever the attribute in effect;
  void LineFeedScrolled(const Picture& picture);
  // the region scrolled by a character written in the last column of its bottom row;
  void RegionScrolled(const Picture& picture);
  // a character written in the last column took the cursor to the next row's start.
  void Wrapped(const Picture& picture);

  // Paints the whole picture on a cleared terminal, the cursor left for the caller to send; on
  // a terminal too small, the notice instead, after which nothing is sent until the next Paint
  // or Leave.
  void Paint(const Picture& picture);
  // Gives the whole terminal back as its scroll region, sending again if the notice showed:
  // below the notice in grey on black, or written out at once with the cursor left for the
  // caller to send.
  void Leave();

 private:
  // The terminal row that picture row y lies on.
  int TerminalRow(int y) const;
  // The picture lies on the terminal cell for cell as it is drawn, so the terminal's own
  // wrapping, scrolling, line ends and scroll region can be used.
  bool Exact() const { return exact_; }
  void SendByte(char byte) {
    if (!muted_) terminal_.Append(byte);
  }
  // Sends the scroll region of rows top to bottom.
  void SendRegion(int top, int bottom);
  // Paints rows top to bottom of the picture cell by cell; `attr` is the terminal's attribute
  // before and after.
  void PaintRows(const Picture& picture, int top, int bottom, std::uint8_t& attr);

  Terminal& terminal_;
  Charset charset_ = Charset::kCp437;
  int originX_ = 1;
  int originY_ = 1;
  int hiddenRow_ = 0;
  bool tooSmall_ = false;
  bool exact_ = true;
  // Nothing is sent while the notice of a too small window shows.
  bool muted_ = false;
};

}  // namespace tavrix
