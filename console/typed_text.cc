/*
 * Splits typed bytes into characters and measures them in terminal cells. TypedCharLength reads
 * the length a lead byte announces and takes following bytes only while they fit, so a cut-short
 * or invalid sequence yields fewer bytes, down to one. TypedCharStarts and TypedTextCells walk the
 * text with it, and TypedCharCells decodes only complete sequences before it looks the code point
 * up in the wide ranges.
 */
#include "console/typed_text.h"

#include <cstdint>

namespace tavrix {

namespace {

bool Continuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The sequence length a lead byte announces, 0 for a byte that leads none.
std::size_t AnnouncedLength(std::uint8_t lead) {
  // 0xC0 and 0xC1 are left out because they could only lead overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The range that the byte after `lead` must lie in: overlong forms, surrogates and code points
// beyond U+10FFFF are no characters.
bool SecondByteFits(std::uint8_t lead, std::uint8_t second) {
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return Continuation(second);
  }
}

std::uint8_t At(std::string_view text, std::size_t pos) {
  // The cast keeps bytes from 0x80 up positive where char is signed, so the range checks in this
  // file compare as written.
  return static_cast<std::uint8_t>(text[pos]);
}

// The code point of a complete UTF-8 character.
char32_t CodePoint(std::string_view text, std::size_t pos, std::size_t length) {
  static constexpr std::uint8_t kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
  // The mask keeps the lead's payload bits for that length. For lead 0xC5 then 0x81: 0xC5 & 0x1F
  // is 0x05, and (0x05 << 6) | 0x01 gives 0x141.
  char32_t value = At(text, pos) & kLeadBits[length - 1];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (At(text, pos + i) & 0x3F);
  return value;
}

// The wide blocks that terminals draw in two cells.
bool DoubleWidth(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kWide[] = {
      {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
      {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
      {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (const Range& range : kWide) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

}  // namespace

std::size_t TypedCharLength(std::string_view text, std::size_t pos, bool utf8) {
  if (!utf8) return 1;
  const std::uint8_t lead = At(text, pos);
  const std::size_t announced = AnnouncedLength(lead);
  if (announced == 0) return 1;
  std::size_t length = 1;
  // Stops at the end of the text or at the first byte that does not fit. The bytes taken so far
  // stay one character, so a lead followed by another lead is a character of one byte.
  while (length < announced && pos + length < text.size()) {
    const std::uint8_t next = At(text, pos + length);
    if (length == 1 ? !SecondByteFits(lead, next) : !Continuation(next)) break;
    ++length;
  }
  return length;
}

std::vector<std::size_t> TypedCharStarts(std::string_view text, bool utf8) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += TypedCharLength(text, pos, utf8)) {
    starts.push_back(pos);
  }
  starts.push_back(text.size());
  return starts;
}

bool CompleteUtf8Char(std::string_view text, std::size_t pos, std::size_t length) {
  const std::uint8_t lead = At(text, pos);
  if (lead < 0x80) return length == 1;
  // A stray continuation byte, or a byte that leads nothing, announces 0 and so is never complete.
  return AnnouncedLength(lead) == length && TypedCharLength(text, pos, true) == length;
}

int TypedCharCells(std::string_view text, std::size_t pos, std::size_t length) {
  // Two-byte sequences reach at most U+07FF, below every wide range, so only sequences of three or
  // four bytes are decoded.
  if (length < 3 || !CompleteUtf8Char(text, pos, length)) return 1;
  return DoubleWidth(CodePoint(text, pos, length)) ? 2 : 1;
}

int TypedTextCells(std::string_view text, bool utf8) {
  int cells = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = TypedCharLength(text, pos, utf8);
    cells += utf8 ? TypedCharCells(text, pos, length) : 1;
    pos += length;
  }
  return cells;
}

}  // namespace tavrix
