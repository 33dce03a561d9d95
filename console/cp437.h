// The 8-bit character set of the installer's screens and its UTF-8 form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrix {

// Unicode code point of every byte of code page 437. Bytes 0 to 127 stand for themselves; 128 to
// 255 are the accented letters, box lines, shades, blocks, Greek and mathematical signs.
extern const std::array<std::uint16_t, 256> kCp437ToUnicode;

// The UTF-8 encoding (one to three bytes) of the character that code page 437 gives to `ch`.
std::string CharToUTF8(std::uint8_t ch);

// The UTF-8 form of the picture that a PC screen draws for `ch`: as CharToUTF8, but the control
// bytes 1 to 31 and 127 are their pictures (ESC 27 the arrow "\u2190") and NUL is blank, so that
// they never reach the terminal as controls.
std::string GlyphToUTF8(std::uint8_t ch);

// The plain ASCII character that stands in for `ch` on a terminal that shows neither code page
// 437 nor UTF-8: bytes 0 to 127 stay; box lines become "-", "|" and "+", blocks and the darker
// shades "#", the light shade and the dots ".", the check mark "*", anything else "?".
char CharToAscii(std::uint8_t ch);

}  // namespace tavrix
