/*
 * Wraps a libvterm terminal for screen tests. Feed turns the installer's bytes into UTF-8, either
 * translating code page 437 bytes or holding back a cut-off UTF-8 sequence, and writes them to the
 * emulator. FeedUntil does the same from a descriptor until a condition holds. The readers map a
 * picture position to a terminal position once UsePictureCoordinates was called. They then read
 * the emulator's cell and turn its code point into a code page 437 byte and its colours into a PC
 * attribute byte.
 */
#include "testkit/screen.h"

#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "support/fd.h"

namespace tavrix::screentest {

namespace {

// ANSI colour digits 0-7 in the order of the PC colour numbers, and back.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

int PcColour(const VTermColor& colour, bool foreground) {
  // Cells in the terminal's default colours read as the PC default, foreground 7 on background 0.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return foreground ? 7 : 0;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) {
    throw std::runtime_error("cell colour outside the 16 PC colours");
  }
  // Indexes 8 to 15 are the bright forms: index 9 maps through kAnsiToPc[1] to 4, plus 8, giving
  // 12.
  return kAnsiToPc[colour.indexed.idx % 8] + (colour.indexed.idx >= 8 ? 8 : 0);
}

}  // namespace

Screen::Screen(int cols, int rows, Charset charset)
    : cols_(cols), rows_(rows), charset_(charset), vt_(vterm_new(rows, cols)) {
  if (!vt_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
  vterm_free(vt_);
}

void Screen::Feed(std::string_view bytes) {
  if (charset_ == Charset::kUtf8) {
    std::string text = std::move(partial_);
    partial_.clear();
    text.append(bytes);
    // Hold back a lead byte and its continuation bytes when the sequence is not complete.
    std::size_t lead = text.size();
    // Walks back over at most three trailing continuation bytes (of the form 10xxxxxx) to the byte
    // before them.
    while (lead > 0 && lead + 4 > text.size() &&
           (static_cast<std::uint8_t>(text[lead - 1]) & 0xC0) == 0x80) {
      --lead;
    }
    if (lead > 0 && lead + 4 > text.size()) {
      const auto b = static_cast<std::uint8_t>(text[lead - 1]);
      const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      // Example: text ending in 0xE2 0x82 has its lead two bytes from the end, and a three-byte
      // sequence needs one more, so both bytes wait in partial_ for the next Feed.
      if (length > 1 && text.size() - (lead - 1) < length) {
        partial_ = text.substr(lead - 1);
        text.resize(lead - 1);
      }
    }
    vterm_input_write(vt_, text.data(), text.size());
    return;
  }
  std::string utf8;
  utf8.reserve(bytes.size());
  // Bytes below 128 pass unchanged; the others are replaced by what CharToUTF8 gives for them,
  // since the emulator reads UTF-8.
  for (char byte : bytes) {
    const auto b = static_cast<std::uint8_t>(byte);
    if (b < 128) {
      utf8 += byte;
    } else {
      utf8 += CharToUTF8(b);
    }
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

bool Screen::FeedUntil(int fd, const std::function<bool(const Screen&)>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::array<char, 4096> chunk{};
  // done is checked before every read, so a state already on the screen returns true without
  // waiting.
  while (!done(*this)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ReadRetrying(fd, chunk.data(), chunk.size());
    if (n <= 0) return false;
    Feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
  return true;
}

void Screen::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
}

int Screen::TerminalCol(int col) const {
  // On a 100-column terminal the offset is (100 - 80) / 2 = 10, so picture column 1 is terminal
  // column 11.
  return picture_ ? (cols_ - 80) / 2 + col : col;
}

int Screen::TerminalRow(int row) const {
  if (!picture_) return row;
  // On 24 rows picture row 24 is left out (0), and picture row 25 moves up to terminal row 24.
  if (rows_ == 24) return row == 24 ? 0 : row > 24 ? row - 1 : row;
  // On 30 rows the offset is (30 - 25) / 2 = 2, so picture row 1 is terminal row 3; 25 rows or
  // fewer give no offset.
  return (rows_ > 25 ? (rows_ - 25) / 2 : 0) + row;
}

std::uint32_t Screen::CodePoint(int col, int row) const {
  const int r = TerminalRow(row);
  return r == 0 ? 32 : TerminalCodePoint(TerminalCol(col), r);
}

std::uint8_t Screen::Attr(int col, int row) const {
  const int r = TerminalRow(row);
  return r == 0 ? 0 : TerminalAttr(TerminalCol(col), r);
}

std::uint32_t Screen::TerminalCodePoint(int col, int row) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) {
    throw std::out_of_range("cell outside the screen");
  }
  // Only the cell's first code point is read; an empty cell reports 0 and reads as a blank.
  return cell.chars[0] == 0 ? 32 : cell.chars[0];
}

std::uint8_t Screen::Char(int col, int row) const {
  const std::uint32_t u = CodePoint(col, row);
  if (u >= 32 && u < 127) return static_cast<std::uint8_t>(u);
  // Other code points are searched for in the upper half of code page 437, and the first byte that
  // maps to one wins.
  for (int b = 128; b < 256; ++b) {
    if (kCp437ToUnicode[b] == u) return static_cast<std::uint8_t>(b);
  }
  return '?';
}

std::uint8_t Screen::TerminalAttr(int col, int row) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) {
    throw std::out_of_range("cell outside the screen");
  }
  int fg = PcColour(cell.fg, true);
  if (cell.attrs.bold) fg |= 8;
  const int bg = PcColour(cell.bg, false);
  if (bg > 7) throw std::runtime_error("bright background colour");
  // Foreground takes bits 0 to 3, background 4 to 6 and blink bit 7: foreground 12 on background 1
  // with blink gives 12 | 16 | 128 = 156.
  return static_cast<std::uint8_t>(fg | bg << 4 | (cell.attrs.blink ? 0x80 : 0));
}

std::string Screen::Text(int row) const {
  return Text(1, row, Cols());
}

std::string Screen::Text(int col, int row, int length) const {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(Char(c, row));
  return text;
}

std::vector<std::uint8_t> Screen::Attrs(int col, int row, int length) const {
  std::vector<std::uint8_t> attrs;
  for (int c = col; c < col + length; ++c) attrs.push_back(Attr(c, row));
  return attrs;
}

std::string Screen::Dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    std::string text;
    for (int col = 1; col <= cols_; ++col) {
      const std::uint32_t u = TerminalCodePoint(col, row);
      text += u >= 32 && u < 127 ? static_cast<char>(u) : u < 32 ? ' ' : '?';
    }
    // For a row of only spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    dump += text;
    dump += '\n';
  }
  return dump;
}

std::string Screen::Snapshot() const {
  std::string snapshot;
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const std::uint32_t u = TerminalCodePoint(col, row);
      // A blank shows its background only.
      const int attr = TerminalAttr(col, row) & (u == 32 ? 0x70 : 0xFF);
      snapshot += std::to_string(u) + "/" + std::to_string(attr) + " ";
    }
    snapshot += '\n';
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return snapshot + "cursor " + std::to_string(pos.col + 1) + "," + std::to_string(pos.row + 1);
}

int Screen::CursorX() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1 - (picture_ ? TerminalCol(1) - 1 : 0);
}

int Screen::CursorY() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  const int row = pos.row + 1;
  if (!picture_) return row;
  // On 24 rows terminal row 24 shows picture row 25, so a cursor there reports row 25.
  if (rows_ == 24) return row >= 24 ? row + 1 : row;
  return row - (TerminalRow(1) - 1);
}

}  // namespace tavrix::screentest
