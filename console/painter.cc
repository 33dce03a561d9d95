#include "console/painter.h"

#include "console/cp437.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr char kEsc = 27;

std::string Csi(int first, int second, char command) {
  return std::string(1, kEsc) + "[" + IntToText(first) + ";" + IntToText(second) + command;
}

}  // namespace

void Painter::Place(int cols, int rows) {
  tooSmall_ = cols < kMinCols || rows < kMinRows;
  hiddenRow_ = !tooSmall_ && rows < Picture::kRows ? 24 : 0;
  originX_ = tooSmall_ ? 1 : 1 + (cols - Picture::kCols) / 2;
  originY_ = tooSmall_ || rows < Picture::kRows ? 1 : 1 + (rows - Picture::kRows) / 2;
  exact_ = cols == Picture::kCols && rows == Picture::kRows;
}

int Painter::TerminalRow(int y) const {
  // The row left out shares the terminal row of the one above it; nothing is drawn on it.
  if (hiddenRow_ != 0 && y >= hiddenRow_) --y;
  return originY_ - 1 + y;
}

std::string Painter::ColourSequence(std::uint8_t from, std::uint8_t to) {
  if (from == to) return {};
  // PC colour numbers 0-7 in the order of the ANSI colour digits.
  static constexpr std::string_view kAnsiDigit = "04261537";
  const int f = to % 16;
  const int b = to / 16;  // background with the blink bit as bit 3
  int oldF = from % 16;
  int oldB = from / 16;
  std::string params;
  auto add = [&params](std::string_view part) {
    if (!params.empty()) params += ';';
    params += part;
  };
  // Bold and blink can only be switched off by a reset to grey on black.
  if (oldF != 7 || f == 7 || (oldB > 7 && b < 8)) {
    params = "0";
    oldF = 7;
    oldB = 0;
  }
  if (f > 7 && oldF < 8) {
    add("1");
    oldF += 8;
  }
  if ((b & 8) != (oldB & 8)) {
    add("5");
    oldB |= 8;
  }
  if (f != oldF) add(std::string("3") + kAnsiDigit[f % 8]);
  if (b != oldB) add(std::string("4") + kAnsiDigit[b % 8]);
  return std::string(1, kEsc) + "[" + params + "m";
}

void Painter::SendChar(std::uint8_t ch) {
  if (charset_ == Charset::kAscii && ch >= 128) {
    SendByte(CharToAscii(ch));
  } else if (charset_ == Charset::kUtf8 && ch >= 128) {
    for (char byte : CharToUTF8(ch)) SendByte(byte);
  } else {
    SendByte(static_cast<char>(ch));
  }
}

void Painter::SendText(std::string_view text) {
  for (char byte : text) SendChar(static_cast<std::uint8_t>(byte));
}

void Painter::SendCell(const Picture::Cell& cell) {
  if (!cell.Raw) {
    SendChar(static_cast<std::uint8_t>(cell.Bytes[0]));
    return;
  }
  for (std::size_t i = 0; i < cell.Size; ++i) SendByte(cell.Bytes[i]);
}

void Painter::SendCursor(int x, int y) {
  SendText(Csi(TerminalRow(y), originX_ - 1 + x, 'H'));
}

void Painter::SendRegion(int top, int bottom) {
  SendText(Csi(top, bottom, 'r'));
}

void Painter::EraseRows(int top, int bottom) {
  if (top == 1 && bottom == Picture::kRows) {
    // The terminal beyond the picture is cleared as well.
    SendText(std::string(1, kEsc) + "[1;1H" + kEsc + "[2J");
    return;
  }
  // On a wider terminal only the picture's columns are erased, not the rest of the line.
  const std::string erase = exact_ ? std::string(1, kEsc) + "[K"
                                   : std::string(1, kEsc) + "[" + IntToText(Picture::kCols) + "X";
  for (int row = top; row <= bottom; ++row) {
    if (RowShows(row)) {
      SendCursor(1, row);
      SendText(erase);
    }
  }
  SendCursor(1, 1);
}

void Painter::PaintRows(const Picture& picture, int top, int bottom, std::uint8_t& attr) {
  for (int row = top; row <= bottom; ++row) {
    if (!RowShows(row)) continue;
    SendCursor(1, row);
    for (const Picture::Cell& cell : picture.RowAt(row)) {
      SendText(ColourSequence(attr, cell.Attr));
      attr = cell.Attr;
      SendCell(cell);
    }
  }
}

void Painter::RegionSet(const Picture& picture) {
  if (!exact_) return;
  SendRegion(picture.RegionTop(), picture.RegionBottom());
  terminal_.Flush();
}

void Painter::CarriageReturn(const Picture& picture) {
  if (exact_) {
    SendChar(13);
  } else {
    SendCursor(1, picture.CursorY());
  }
}

void Painter::LineFeed() {
  if (exact_) SendChar(10);
}

void Painter::LineFeedScrolled(const Picture& picture) {
  if (!exact_) {
    RegionScrolled(picture);
    return;
  }
  // The terminal's own scroll: its new row takes the attribute in effect, so grey on black is
  // set for the line feed and the picture's attribute again after it.
  SendText(ColourSequence(picture.Attr(), 7));
  SendChar(10);
  SendText(ColourSequence(7, picture.Attr()));
}

void Painter::RegionScrolled(const Picture& picture) {
  // The terminal scrolls by itself where the picture fills it.
  if (exact_) return;
  // The terminal cannot scroll a part of its width or skip a row: the region is drawn anew.
  std::uint8_t attr = picture.Attr();
  PaintRows(picture, picture.RegionTop(), picture.RegionBottom(), attr);
  SendText(ColourSequence(attr, picture.Attr()));
}

void Painter::Wrapped(const Picture& picture) {
  // The terminal's own wrap moves its cursor where the picture fills the terminal's width.
  if (!exact_) SendCursor(1, picture.CursorY());
}

void Painter::Leave() {
  muted_ = false;
  if (tooSmall_) {
    SendText(std::string(1, kEsc) + "[0m" + kEsc + "[r" + kEsc + "[2;1H");
    return;
  }
  SendText(std::string(1, kEsc) + "[r");
  terminal_.Flush();
}

void Painter::Paint(const Picture& picture) {
  muted_ = false;
  // From a known state: grey on black, the whole terminal as the region, all of it blank.
  SendText(std::string(1, kEsc) + "[0m" + kEsc + "[r" + kEsc + "[1;1H" + kEsc + "[2J");
  if (tooSmall_) {
    const std::string notice =
        "Please enlarge the window to at least " + IntToText(kMinCols) + "x" + IntToText(kMinRows) +
        " (it is " + IntToText(terminal_.Cols()) + "x" + IntToText(terminal_.Rows()) + ")";
    SendText(std::string_view(notice).substr(0, static_cast<std::size_t>(terminal_.Cols())));
    SendText(std::string(1, kEsc) + "[1;1H");
    terminal_.Flush();
    muted_ = true;
    return;
  }
  std::uint8_t attr = 7;
  PaintRows(picture, 1, Picture::kRows, attr);
  SendText(ColourSequence(attr, picture.Attr()));
  if (exact_ && !picture.RegionIsWhole()) SendRegion(picture.RegionTop(), picture.RegionBottom());
}

}  // namespace tavrix
