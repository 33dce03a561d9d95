// One key as the operator pressed it, by name. A key that types something (a letter, a digit,
// a byte of a UTF-8 character) is kChar with its byte; every other key has a name of its own, so
// that no typed byte can be taken for a named key ("<" is no F2, Alt+R no Ctrl-S).
#pragma once

#include <cstdint>

namespace tavrix {

enum class KeyName : std::uint8_t {
  kNone,     // no key: the keyboard's input has ended
  kChar,     // a byte typed in, in Key::typed
  kControl,  // a control byte without a name below, in Key::typed
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kShiftTab,
  kCtrlC,
  kCtrlL,
  kCtrlS,
  kCtrlZ,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kInsert,
  kDelete,
  // clang-format off
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kShiftF1, kShiftF2, kShiftF3, kShiftF4, kShiftF5, kShiftF6,
  kShiftF7, kShiftF8, kShiftF9, kShiftF10, kShiftF11, kShiftF12,
  kCtrlF1, kCtrlF2, kCtrlF3, kCtrlF4, kCtrlF5, kCtrlF6,
  kCtrlF7, kCtrlF8, kCtrlF9, kCtrlF10, kCtrlF11, kCtrlF12,
  // clang-format on
  kAlt,  // Alt with a letter, digit, "-" or "=", in Key::typed (lower case)
};

struct Key {
  KeyName Name = KeyName::kNone;
  // The byte of kChar and kControl, the character of kAlt; 0 for the other names.
  char Typed = 0;

  bool operator==(const Key&) const = default;
};

}  // namespace tavrix
