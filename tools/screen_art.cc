/*
 * ParseDrawing splits the text into lines, and FindSections collects the picture and colours
 * blocks, each closed by "end". Each picture row is then decoded from UTF-8, mapped to code page
 * 437 bytes and paired column by column with the colour map's hex digits, and trailing blank cells
 * are dropped. Crunch turns the rows into a byte stream: a break between rows, a colour byte only
 * when a drawn cell changes colour, and run codes for long runs. CrunchedSource writes that stream
 * out as a C++ array behind an accessor function.
 */
#include "tools/screen_art.h"

#include <algorithm>
#include <cstdio>

#include "console/cp437.h"

namespace tavrix::art {

namespace {

// Crunched stream codes (console/crunched_image.h).
constexpr std::uint8_t kRowBreak = 24;
// Colour bytes are hex digits, 0–15, so they stay below these codes.
constexpr std::uint8_t kSpaceRun = 25;
constexpr std::uint8_t kCharRun = 26;
// One run covers at most 256 cells: a count byte of 255 means 256.
constexpr std::size_t kLongestRun = 256;  // the count byte holds the length less one
// Crunch starts from this colour, so a first cell drawn in colour 7 emits no colour byte.
constexpr std::uint8_t kStartColour = 7;  // the renderer starts in grey on black

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Trimming '\r' lets CRLF files parse. "a\nb\n" gives "a" and "b" with no empty last line,
    // because the loop ends once the text is used up.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The code points of a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte sets the number of continuation bytes: below 0x80 none, 110xxxxx one, 1110xxxx
    // two. Any other lead byte, such as a stray continuation byte or a four-byte lead, is refused.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : -1;
    // Refuses a sequence that would run past the end of the text.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    char32_t point = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : (lead & 0x0F);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      point = point << 6 | (next & 0x3F);
    }
    points.push_back(point);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return points;
}

// The code page 437 byte that shows a printable character; nothing for one it lacks.
std::optional<std::uint8_t> Cp437Byte(char32_t point) {
  // ASCII 32–126 map to themselves. Any other point is looked up among bytes 128–255 of
  // kCp437ToUnicode, and the first matching byte wins.
  if (point >= 32 && point < 127) return static_cast<std::uint8_t>(point);
  for (int b = 128; b < 256; ++b) {
    if (kCp437ToUnicode[static_cast<std::size_t>(b)] == point) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// In the colour map, '.' or a space marks a cell with no colour, which only blank cells may have.
bool NoColour(char ch) {
  return ch == '.' || ch == ' ';
}

// Takes a zero-based index and shows it counted from 1.
std::string At(std::size_t lineIndex) {
  return "line " + std::to_string(lineIndex + 1) + ": ";
}

// The sections of the file: the lines between "picture" and "end", and between "colours" and
// "end", with the number of the first line of each.
struct Sections {
  std::vector<std::string_view> picture, colours;
  std::size_t pictureLine = 0, coloursLine = 0;
};

std::optional<Sections> FindSections(const std::vector<std::string_view>& lines,
                                     std::string& error) {
  Sections sections;
  bool havePicture = false, haveColours = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view>* target = nullptr;
    // Each header is accepted once; a second "picture" falls through to the error. Blank and "#"
    // lines are skipped only outside the sections.
    if (line == "picture" && !havePicture) {
      target = &sections.picture;
      // i + 1 is the zero-based index of the first content line, which At later shows counted from
      // 1.
      sections.pictureLine = i + 1;
      havePicture = true;
    } else if (line == "colours" && !haveColours) {
      target = &sections.colours;
      sections.coloursLine = i + 1;
      haveColours = true;
    } else {
      error = At(i) + "expected \"picture\" or \"colours\"";
      return std::nullopt;
    }
    // The content lines are kept verbatim up to an exact "end" line. After this loop, i sits on
    // "end", and the outer ++i steps past it.
    for (++i; i < lines.size() && lines[i] != "end"; ++i) target->push_back(lines[i]);
    if (i == lines.size()) {
      error = "no \"end\" after \"" + std::string(line) + "\"";
      return std::nullopt;
    }
  }
  if (!havePicture || !haveColours) {
    error = "the drawing needs a picture and a colour map";
    return std::nullopt;
  }
  // Picture and colour rows pair one to one.
  if (sections.picture.size() != sections.colours.size()) {
    error = "the picture has " + std::to_string(sections.picture.size()) +
            " rows, the colour map " + std::to_string(sections.colours.size());
    return std::nullopt;
  }
  if (sections.picture.size() > kMaxRows) {
    error = "more than " + std::to_string(kMaxRows) + " rows";
    return std::nullopt;
  }
  return sections;
}

}  // namespace

std::optional<Drawing> ParseDrawing(std::string_view text, std::string& error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  const std::optional<Sections> sections = FindSections(lines, error);
  if (!sections) return std::nullopt;

  Drawing drawing;
  for (std::size_t r = 0; r < sections->picture.size(); ++r) {
    // The zero-based indexes of this row's two source lines, for error messages.
    const std::size_t pictureLine = sections->pictureLine + r;
    const std::size_t colourLine = sections->coloursLine + r;
    const auto points = DecodeUtf8(sections->picture[r]);
    if (!points) {
      error = At(pictureLine) + "not UTF-8";
      return std::nullopt;
    }
    if (points->size() > kMaxColumns) {
      error = At(pictureLine) + "more than " + std::to_string(kMaxColumns) + " columns";
      return std::nullopt;
    }
    const std::string_view colours = sections->colours[r];
    std::vector<Cell> row;
    // Each row spans the longer of the picture line and the colour line. Columns past the end of
    // the colour line read as ' ', so a drawn character there is refused for lacking a colour.
    for (std::size_t c = 0; c < std::max(points->size(), colours.size()); ++c) {
      const char colour = c < colours.size() ? colours[c] : ' ';
      Cell cell;
      if (c < points->size()) {
        const auto byte = Cp437Byte((*points)[c]);
        if (!byte) {
          error = At(pictureLine) + "column " + std::to_string(c + 1) +
                  " holds a character the screens cannot show";
          return std::nullopt;
        }
        cell.ch = *byte;
      }
      // A blank cell must have '.' or ' ' in the map. A drawn cell needs a hex digit in either
      // case: 'c' gives colour 12.
      if (cell.Blank()) {
        if (!NoColour(colour)) {
          error = At(colourLine) + "column " + std::to_string(c + 1) + " colours a blank";
          return std::nullopt;
        }
      } else {
        const int fg = HexDigit(colour);
        if (fg < 0) {
          error = At(colourLine) + "column " + std::to_string(c + 1) + " needs a colour";
          return std::nullopt;
        }
        cell.fg = static_cast<std::uint8_t>(fg);
      }
      row.push_back(cell);
    }
    while (!row.empty() && row.back().Blank()) row.pop_back();
    drawing.rows.push_back(std::move(row));
  }
  return drawing;
}

std::vector<std::uint8_t> Crunch(const Drawing& drawing) {
  std::vector<std::uint8_t> stream;
  std::uint8_t colour = kStartColour;
  for (std::size_t r = 0; r < drawing.rows.size(); ++r) {
    // The break goes before every row except the first, so the stream never ends with one.
    if (r > 0) stream.push_back(kRowBreak);
    const std::vector<Cell>& row = drawing.rows[r];
    for (std::size_t c = 0; c < row.size();) {
      const Cell cell = row[c];
      std::size_t run = 1;
      // A run continues while the character repeats and, for drawn cells, the colour matches.
      // Blank cells join regardless of their colour.
      while (c + run < row.size() && row[c + run].ch == cell.ch &&
             (cell.Blank() || row[c + run].fg == cell.fg)) {
        ++run;
      }
      c += run;
      // The colour byte goes out before the run, and only when it changes.
      if (!cell.Blank() && cell.fg != colour) {
        colour = cell.fg;
        stream.push_back(colour);
      }
      // Blanks show no colour, so they keep whichever is in effect.
      for (std::size_t left = run; left > 0;) {
        // Long runs are cut into parts of at most 256: 300 blanks give a part with count 255, then
        // one with count 43.
        const std::size_t part = std::min(left, kLongestRun);
        left -= part;
        const auto count = static_cast<std::uint8_t>(part - 1);
        // A space run takes 2 bytes and a character run 3, so they are used from 3 blanks or 4
        // characters up. Shorter parts are written out plainly, so "aaaa" becomes 26, 3, 'a'.
        if (cell.Blank() && part >= 3) {
          stream.insert(stream.end(), {kSpaceRun, count});
        } else if (!cell.Blank() && (part >= 4 || cell.ch < 32)) {
          // A character below 32 would be read as a code: only a run can carry it.
          stream.insert(stream.end(), {kCharRun, count, cell.ch});
        } else {
          // Short runs of printable characters or blanks are written byte by byte.
          stream.insert(stream.end(), part, cell.ch);
        }
      }
    }
  }
  return stream;
}

std::string CrunchedSource(std::span<const std::uint8_t> stream, std::string_view include,
                           std::string_view function, std::string_view origin) {
  // The header names only the drawing, and the given include comes first.
  std::string out = "// Generated by tools/crunch_image from " + std::string(origin) +
                    ": edit the drawing, not this file.\n"
                    "#include \"" +
                    std::string(include) +
                    "\"\n\n#include <array>\n\nnamespace tavrix {\n\nnamespace {\n\n"
                    "constexpr std::array<std::uint8_t, " +
                    std::to_string(stream.size()) + "> kStream = {";
  for (std::size_t i = 0; i < stream.size(); ++i) {
    char hex[8];
    // hex[8] holds "0xFF," and its terminator with room to spare.
    std::snprintf(hex, sizeof hex, "0x%02X,", stream[i]);
    // Twelve bytes per line, each line indented four spaces.
    out += i % 12 == 0 ? "\n    " : " ";
    out += hex;
  }
  // The generated function returns a span over the file's constant array.
  out += "\n};\n\n}  // namespace\n\nstd::span<const std::uint8_t> " + std::string(function) +
         "() {\n  return kStream;\n}\n\n}  // namespace tavrix\n";
  return out;
}

}  // namespace tavrix::art
