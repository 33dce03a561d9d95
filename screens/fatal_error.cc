#include "screens/fatal_error.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/colours.h"
#include "console/typed_text.h"
#include "screens/screen_frame.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr int kTextColumn = 11;
constexpr int kTextWidth = 60;
constexpr int kFirstRow = 15;
// The rows the error may take: the work area less the prompt below it.
constexpr int kTopRow = 13;
constexpr int kPromptLastRow = 22;

// Draws `lines` centred within the text columns from `row` on.
void DrawCentred(TOutput& out, int row, std::uint8_t attr, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    out.WriteAt(kTextColumn, row, attr, std::string(kTextWidth, ' '));
    const int left = (kTextWidth - TypedTextCells(line, out.Utf8())) / 2;
    out.WriteTypedAt(kTextColumn + std::max(0, left), row++, attr, line, kTextWidth);
  }
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, int width, bool utf8) {
  std::vector<std::string> lines;
  std::string line;
  int lineCells = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The next word with the spaces before it.
    const std::size_t wordStart = text.find_first_not_of(' ', pos);
    if (wordStart == std::string_view::npos) break;
    const std::size_t wordEnd = std::min(text.find(' ', wordStart), text.size());
    const std::string_view spaces = text.substr(pos, wordStart - pos);
    const std::string_view word = text.substr(wordStart, wordEnd - wordStart);
    const int wordCells = TypedTextCells(word, utf8);
    const int spaceCells = static_cast<int>(spaces.size());
    if (!line.empty() && lineCells + spaceCells + wordCells <= width) {
      line.append(spaces);
      line.append(word);
      lineCells += spaceCells + wordCells;
    } else {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lineCells = 0;
      // A word wider than a line is broken between its characters.
      for (std::size_t at = 0; at < word.size();) {
        const std::size_t length = TypedCharLength(word, at, utf8);
        const int cells = utf8 ? TypedCharCells(word, at, length) : 1;
        if (lineCells + cells > width) {
          lines.push_back(std::move(line));
          line.clear();
          lineCells = 0;
        }
        line.append(word.substr(at, length));
        lineCells += cells;
        at += length;
      }
    }
    pos = wordEnd;
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

Flow FatalError(FullScreen& screen, std::string_view message, std::string_view note) {
  TOutput& out = screen.Output;
  // A key pressed while the installation ran must not take the error away unread.
  DropTypedAhead(screen);
  ClearWorkArea(out);
  // The whole text, wrapped over as many rows as it needs: the figures of a message come last.
  // The note's row and the prompt's stay where they are below a message of one row; a longer
  // message starts higher up.
  std::vector<std::string> text =
      WrapText("ERROR: " + std::string(message), kTextWidth, out.Utf8());
  const std::vector<std::string> noteLines =
      note.empty() ? std::vector<std::string>{} : WrapText(note, kTextWidth, out.Utf8());
  const int noteRows = std::max<int>(1, static_cast<int>(noteLines.size()));
  const int below = 1 + noteRows + 2;  // a blank row, the note, a blank row, the prompt
  const int room = kPromptLastRow - kTopRow + 1 - below;
  if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
  const int rows = static_cast<int>(text.size());
  const int top = std::max(kTopRow, std::min(kFirstRow, kPromptLastRow - rows - below + 1));
  DrawCentred(out, top, kLightRed, text);
  DrawCentred(out, top + rows + 1, kGrey, noteLines);
  out.WriteAt(19, top + rows + noteRows + 2, kGrey, "An error has occured.  Press any key to exit");
  if (!WaitForAnyKey(screen)) return Flow::End(kExitInputEnded);
  WipeScreen(out);
  return Flow::End(kExitFatal);
}

}  // namespace tavrix
