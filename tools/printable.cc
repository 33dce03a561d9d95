/*
 * Each byte is handled alone: printable ASCII stays, a backslash doubles, and any other byte
 * becomes lowercase "\xNN", so byte 0x0A shows as "\x0a".
 */
#include "tools/printable.h"

namespace tavrix {

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace tavrix
