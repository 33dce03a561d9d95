#include "screens/input_field.h"

#include <algorithm>
#include <vector>

#include "console/colours.h"
#include "console/typed_text.h"

namespace tavrix {

std::optional<FieldEdit> InputField(FullScreen& screen, int column, int row, int width, int maximum,
                                    std::string_view value) {
  TOutput& out = screen.Output;
  // In UTF-8 mode a character typed as several bytes is one character: one cell, one step of
  // the cursor, deleted whole.
  const bool utf8 = out.Utf8();
  std::string text(value);
  std::vector<std::size_t> starts = TypedCharStarts(text, utf8);
  const auto length = [&starts] { return starts.size() - 1; };
  // Removes character n (1-based).
  const auto erase = [&](std::size_t n) {
    text.erase(starts[n - 1], starts[n] - starts[n - 1]);
    starts = TypedCharStarts(text, utf8);
  };
  // The cursor stands before character `cursor` (1-based); length() + 1 is behind the text.
  std::size_t cursor = length() + 1;
  const auto cells = static_cast<std::size_t>(width);
  for (;;) {
    // The text shows from its start while the cursor fits in the field; beyond that it scrolls
    // so that the cursor sits in the field's last cell. A double-width character takes two
    // cells, and the cursor stands after them.
    const auto cellsOf = [&](std::size_t n) {
      return TypedCharCells(text, starts[n - 1], starts[n] - starts[n - 1]);
    };
    std::size_t first = cursor;
    for (std::size_t used = 1; first > 1 && used + cellsOf(first - 1) <= cells; --first) {
      used += cellsOf(first - 1);
    }
    int cursorCells = 0;
    for (std::size_t n = first; n < cursor; ++n) cursorCells += cellsOf(n);
    out.WriteAt(column, row, kWhiteOnBlue, std::string(cells, ' '));
    out.WriteTypedAt(column, row, kWhiteOnBlue, std::string_view(text).substr(starts[first - 1]),
                     width);
    const int cursorColumn = column + cursorCells;
    out.MoveCursor(cursorColumn, row);

    const std::optional<Key> key = NextKey(screen);
    if (!key) return std::nullopt;
    switch (key->Name) {
      case KeyName::kF2:
      case KeyName::kUp:
      case KeyName::kPgUp:
      case KeyName::kDown:
      case KeyName::kPgDn:
      case KeyName::kCtrlS:
      case KeyName::kEsc:
        return FieldEdit{text, key->Name};
      case KeyName::kEnter:
      case KeyName::kTab:
        return FieldEdit{text, KeyName::kDown};
      case KeyName::kShiftTab:
        return FieldEdit{text, KeyName::kUp};
      case KeyName::kHome:
        cursor = 1;
        break;
      case KeyName::kLeft:
        if (cursor > 1) --cursor;
        break;
      case KeyName::kRight:
        if (cursor < length() + 1) ++cursor;
        break;
      case KeyName::kEnd:
        cursor = length() + 1;
        break;
      case KeyName::kDelete:
        if (cursor <= length()) erase(cursor);
        break;
      case KeyName::kBackspace:
        if (cursor > 1) erase(--cursor);
        break;
      case KeyName::kChar:
        // Every typed byte goes in as it is: bytes from 128 up are characters too. The bytes of
        // a UTF-8 character arrive one by one and join the character that their first began.
        {
          const std::size_t at = starts[cursor - 1];
          std::string typed = text;
          typed.insert(at, 1, key->Typed);
          std::vector<std::size_t> typedStarts = TypedCharStarts(typed, utf8);
          if (typedStarts.size() > starts.size() &&
              typedStarts.size() - 1 > static_cast<std::size_t>(maximum)) {
            break;
          }
          text = std::move(typed);
          starts = std::move(typedStarts);
          // Behind the byte just typed.
          cursor = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), at + 1) -
                                            starts.begin()) +
                   1;
        }
        break;
      default:
        // A control code is never typed in: in a path it makes a name nobody can type and
        // upsets the echo.
        break;
    }
  }
}

}  // namespace tavrix
