// A one-line text field edited in place: the operator types (always inserting), moves the
// cursor and deletes; a text longer than the field scrolls sideways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"
#include "screens/full_screen.h"

namespace tavrix {

// The text of an edit as it stands when a key ends it, and that key: kF2, kUp, kPgUp, kDown,
// kPgDn, kCtrlS or kEsc. Enter and Tab end it as kDown, Shift-Tab as kUp.
struct FieldEdit {
  std::string Text;
  KeyName Ended = KeyName::kNone;
};

// Edits `value` in a field of `width` cells whose first cell is at (column, row), in white on
// blue, allowing at most `maximum` characters to be typed in, until one of the keys above ends
// the edit (Esc too does not bring the old value back). Control keys are never typed in; those
// that are no key of the field are ignored. Nothing when the keyboard's input has ended.
std::optional<FieldEdit> InputField(FullScreen& screen, int column, int row, int width, int maximum,
                                    std::string_view value);

}  // namespace tavrix
