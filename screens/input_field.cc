#include "screens/input_field.h"

#include <algorithm>

namespace tavrix {

namespace {

constexpr std::uint8_t kWhiteOnBlue = 31;

constexpr std::uint8_t kKeyHome = 71;
constexpr std::uint8_t kKeyLeft = 75;
constexpr std::uint8_t kKeyRight = 77;
constexpr std::uint8_t kKeyEnd = 79;
constexpr std::uint8_t kKeyDel = 83;
constexpr std::uint8_t kKeyBackspace = 8;
constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kFirstCharacter = 32;  // below: control codes

}  // namespace

std::optional<std::string> InputField(FullScreen& screen, int column, int row, int width,
                                      int maximum, std::string_view value) {
  TOutput& out = screen.Output;
  std::string text(value);
  // The cursor stands before character `cursor` (1-based); text.size() + 1 is behind the text.
  std::size_t cursor = text.size() + 1;
  const auto cells = static_cast<std::size_t>(width);
  screen.LastKey = 0;
  for (;;) {
    // The text shows from its start while the cursor is within the first `width` positions;
    // beyond that it scrolls so that the cursor sits in the field's last cell.
    const std::size_t first = cursor > cells ? cursor - cells + 1 : 1;
    out.WriteAt(column, row, kWhiteOnBlue, std::string(cells, ' '));
    out.WriteAt(column, row, kWhiteOnBlue, std::string_view(text).substr(first - 1, cells));
    const int cursorColumn = column + static_cast<int>(std::min(cursor, cells)) - 1;
    out.MoveCursor(static_cast<std::uint16_t>(cursorColumn), static_cast<std::uint16_t>(row));

    const std::optional<Key> key = NextKey(screen.Input);
    if (!key) return std::nullopt;
    if (key->extended) {
      switch (key->code) {
        case kKeyF2:
        case kKeyUp:
        case kKeyPgUp:
        case kKeyDown:
        case kKeyPgDn:
          screen.LastKey = key->code;
          return text;
        case kKeyHome:
          cursor = 1;
          break;
        case kKeyLeft:
          if (cursor > 1) --cursor;
          break;
        case kKeyRight:
          if (cursor < text.size() + 1) ++cursor;
          break;
        case kKeyShiftTab:
          screen.LastKey = kKeyUp;
          return text;
        case kKeyEnd:
          cursor = text.size() + 1;
          break;
        case kKeyDel:
          if (cursor <= text.size()) text.erase(cursor - 1, 1);
          break;
        default:
          break;
      }
      continue;
    }
    switch (key->code) {
      case kKeyBackspace:
        if (cursor > 1) text.erase(--cursor - 1, 1);
        break;
      case kKeyEnter:
      case kKeyTab:
        screen.LastKey = kKeyDown;
        return text;
      case kKeyCtrlS:
      case kKeyEsc:
        screen.LastKey = key->code;
        return text;
      default:
        // A control code in a path makes a name nobody can type and upsets the echo.
        if (key->code < kFirstCharacter) break;
        // Every other byte is typed in as it is: bytes from 128 up are characters too.
        if (text.size() < static_cast<std::size_t>(maximum)) {
          text.insert(cursor - 1, 1, static_cast<char>(key->code));
          ++cursor;
        }
        break;
    }
  }
}

}  // namespace tavrix
