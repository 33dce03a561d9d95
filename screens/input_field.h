// A one-line text field edited in place: the operator types (always inserting), moves the
// cursor and deletes; a text longer than the field scrolls sideways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screens/full_screen.h"

namespace tavrix {

// Keys that end an edit, as left in FullScreen::LastKey (scan codes for the extended keys).
inline constexpr std::uint8_t kKeyF2 = 60;
inline constexpr std::uint8_t kKeyUp = 72;
inline constexpr std::uint8_t kKeyPgUp = 73;
inline constexpr std::uint8_t kKeyDown = 80;  // also Enter
inline constexpr std::uint8_t kKeyPgDn = 81;
inline constexpr std::uint8_t kKeyCtrlS = 19;
inline constexpr std::uint8_t kKeyEsc = 27;

// Keys that move the focus like Down and Up: Tab (an ordinary key) and Shift-Tab (extended).
inline constexpr std::uint8_t kKeyTab = 9;
inline constexpr std::uint8_t kKeyShiftTab = 15;

// Edits `value` in a field of `width` cells whose first cell is at (column, row), in white on
// blue, allowing at most `maximum` characters to be typed in. Returns the text as it stands when
// one of the keys above ends the edit (Esc too does not bring the old value back), with that key
// in screen.LastKey: Enter and Tab leave Down there, Shift-Tab Up. Control codes are never typed
// in; those that are no key of the field are ignored. Nothing when the keyboard's input has
// ended.
std::optional<std::string> InputField(FullScreen& screen, int column, int row, int width,
                                      int maximum, std::string_view value);

}  // namespace tavrix
