#include "screens/text_viewer.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "console/colours.h"
#include "console/cp437.h"
#include "console/typed_text.h"
#include "screens/screen_frame.h"
#include "support/fd.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr int kLineLength = 79;  // a longer line keeps its first 79 characters
constexpr int kFirstTextRow = 11;
constexpr int kStatusRow = 25;

constexpr char kLightShade = '\xB0';
constexpr char kMediumShade = '\xB1';
constexpr char kDarkShade = '\xB2';
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalfBlock = '\xDC';

struct BarCell {
  char ch;
  std::uint8_t attr;
};

// The bar fills from blue shades on the left to white on the right; cell k is at column 65 + k.
constexpr std::array<BarCell, 10> kBarCells{{
    {kDarkShade, kBlue},
    {kLightShade, kLightBlueOnBlue},
    {kMediumShade, kLightBlueOnBlue},
    {kDarkShade, kLightBlueOnBlue},
    {kFullBlock, kLightBlueOnBlue},
    {kLightShade, kLightCyanOnBlue},
    {kMediumShade, kLightCyanOnBlue},
    {kDarkShade, kLightCyanOnBlue},
    {kFullBlock, kLightCyan},
    {kFullBlock, kWhite},
}};

// The file's text; nothing, with errno set, when it cannot be read.
std::optional<std::string> ReadDocument(const std::string& name) {
  UniqueFd file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  std::string text;
  std::array<char, 65536> block{};
  for (;;) {
    const ssize_t n = ReadFull(file.get(), block.data(), block.size());
    if (n < 0) return std::nullopt;
    text.append(block.data(), static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < block.size()) break;
  }
  return text;
}

// The text's lines. A line ends at a line feed, a carriage return or both; a last line without
// an end still counts.
std::vector<std::string> SplitLines(std::string_view rest) {
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// True for a text that is UTF-8 throughout and holds more than ASCII.
bool Utf8Text(std::string_view text) {
  bool beyondAscii = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = TypedCharLength(text, pos, true);
    if (!CompleteUtf8Char(text, pos, length)) return false;
    beyondAscii = beyondAscii || length > 1;
    pos += length;
  }
  return beyondAscii;
}

bool ControlByte(std::uint8_t ch) {
  return ch < 32 || ch == 127;
}

// A line as the terminal is sent it, so that no byte of the document acts as a control: in
// UTF-8 mode a UTF-8 text's characters stay, every other byte is the picture that code page
// 437 draws for it; in the other modes a control byte is "?" and the rest are code page 437.
std::string ShownLine(std::string_view line, bool utf8Mode, bool utf8Text) {
  std::string shown;
  for (std::size_t pos = 0; pos < line.size();) {
    const auto ch = static_cast<std::uint8_t>(line[pos]);
    const std::size_t length = utf8Text ? TypedCharLength(line, pos, true) : 1;
    if (length > 1) {
      shown.append(line.substr(pos, length));
    } else if (utf8Mode) {
      shown += GlyphToUTF8(ch);
    } else {
      shown += ControlByte(ch) ? '?' : static_cast<char>(ch);
    }
    pos += length;
  }
  return shown;
}

// Release notes mark alpha and stable releases from a line's fourth character on.
std::uint8_t LineAttr(std::string_view line) {
  if (line.size() < 3) return kGrey;
  if (line.substr(3).starts_with("<ALPHA")) return kLightBlue;
  if (line.substr(3).starts_with("<STABLE")) return kLightGreen;
  return kGrey;
}

void DrawStatusRow(TOutput& out, const std::string& name) {
  out.WriteAt(1, kStatusRow, kDarkGrey, std::string(79, kLowerHalfBlock));
  out.WriteAt(2, kStatusRow, kGrey, " " + name + " ");
}

void DrawBar(TOutput& out, int tenths) {
  out.WriteAt(64, kStatusRow, kDarkGrey, " [" + std::string(10, kLightShade) + "] ");
  for (int k = 1; k <= tenths; ++k) {
    const BarCell& cell = kBarCells[static_cast<std::size_t>(k - 1)];
    out.WriteAt(65 + k, kStatusRow, cell.attr, std::string(1, cell.ch));
  }
}

}  // namespace

int ClampTop(int top, int count) {
  if (top > count - (kViewerRows - 1)) top = count - (kViewerRows - 1);
  return top < 1 ? 1 : top;
}

int ViewerPercentage(int top, int count) {
  const int lastTop = count - (kViewerRows - 1);
  if (lastTop < 1) return 100;
  // The default rounding mode takes halves to the even neighbour.
  return static_cast<int>(std::nearbyint(static_cast<double>(top) / lastTop * 100));
}

Flow ViewTextFile(FullScreen& screen, const std::string& name) {
  TOutput& out = screen.Output;
  const std::optional<std::string> text = ReadDocument(name);
  if (!text) {
    const int error = errno;
    const std::string line =
        error == ENOENT ? name + " was not found.  Press any key."
                        : name + " cannot be read (" + std::strerror(error) + ").  Press any key.";
    // In the viewer's place, on the menu, until a key is pressed.
    ClearWorkArea(out);
    out.WriteTypedAt(std::max(1, 1 + (79 - TypedTextCells(line, out.Utf8())) / 2), 15, kLightRed,
                     line, 79);
    if (!NextKey(screen)) return Flow::End(KeysEndedCode(screen));
    return Flow::GoOn();
  }
  const bool utf8Mode = out.Utf8();
  const bool utf8Text = utf8Mode && Utf8Text(*text);
  std::vector<std::string> lines = SplitLines(*text);
  // The release markers are read from the document's own bytes.
  std::vector<std::uint8_t> attrs;
  for (std::string& line : lines) {
    attrs.push_back(LineAttr(line));
    line = ShownLine(line, utf8Mode, utf8Text);
  }
  const int count = static_cast<int>(lines.size());
  DrawHeader(out);
  DrawStatusRow(out, name);

  int top = 1;
  int shownTenths = -1;  // the bar is drawn on the first pass
  for (;;) {
    top = ClampTop(top, count);
    const int percentage = ViewerPercentage(top, count);
    out.WriteAt(53, kStatusRow, kDarkGrey, " [" + PadLeft(IntToText(percentage), 3, ' ') + "%] ");
    if (const int tenths = percentage / 10; tenths != shownTenths) {
      DrawBar(out, tenths);
      shownTenths = tenths;
    }
    for (int k = 0; k < kViewerRows; ++k) {
      const int index = top + k - 1;
      // Rows below the last line of a short file stay blank.
      const bool shown = index < count;
      const std::string_view line =
          shown ? std::string_view(lines[static_cast<std::size_t>(index)]) : "";
      const std::uint8_t attr = shown ? attrs[static_cast<std::size_t>(index)] : kGrey;
      if (utf8Mode) {
        // A longer line keeps its first 79 characters.
        out.WriteAt(1, kFirstTextRow + k, attr, std::string(80, ' '));
        out.WriteTypedAt(1, kFirstTextRow + k, attr, line, kLineLength);
      } else {
        out.WriteAt(1, kFirstTextRow + k, attr, PadRight(line.substr(0, kLineLength), 80, ' '));
      }
    }

    const std::optional<Key> key = NextKey(screen);
    if (!key) return Flow::End(KeysEndedCode(screen));
    switch (key->Name) {
      case KeyName::kEsc:
        return Flow::GoOn();
      case KeyName::kHome:
        top = 1;
        break;
      case KeyName::kUp:
        --top;
        break;
      case KeyName::kPgUp:
      case KeyName::kLeft:
        top -= kViewerRows - 1;
        break;
      case KeyName::kRight:
      case KeyName::kPgDn:
        top += kViewerRows - 1;
        break;
      case KeyName::kEnd:
        top = count - (kViewerRows - 1);
        break;
      case KeyName::kDown:
        ++top;
        break;
      default:
        break;
    }
  }
}

}  // namespace tavrix
