// Plain readings of the colour-code rule and of the number rule it was first written with,
// apart from the code under test so that the fuzz targets can compare the two.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrix::fuzz {

// The number a text read as under that first rule: spaces trimmed from both ends, the text
// ending at a zero byte, leading spaces and tabs skipped, one sign, one base prefix ("$", "x",
// "X", "0x", "0X" for 16, "%" for 2, "&" for 8), then nothing but digits of the base. Decimal
// must fit the signed 64-bit range; other bases any 64-bit pattern. 0 for anything else.
inline std::int64_t ReferenceNumber(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string_view s = text.substr(begin, end - begin);
  s = s.substr(0, s.find('\0'));

  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  unsigned base = 10;
  if (s.substr(i, 2) == "0x" || s.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i < s.size() && s[i] == '%') {
    base = 2;
    ++i;
  } else if (i < s.size() && s[i] == '&') {
    base = 8;
    ++i;
  }
  if (i == s.size()) return 0;

  constexpr unsigned __int128 kTwoTo64 = static_cast<unsigned __int128>(1) << 64;
  unsigned __int128 value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) return 0;
    value = value * base + digit;
    if (value >= kTwoTo64) return 0;  // past 64 bits in every base
  }
  const unsigned __int128 signedLimit = static_cast<unsigned __int128>(1) << 63;
  if (base == 10 && value > (negative ? signedLimit : signedLimit - 1)) return 0;
  std::uint64_t bits = static_cast<std::uint64_t>(value);
  if (negative) bits = 0 - bits;
  return static_cast<std::int64_t>(bits);
}

// The colour code that the (up to two) bytes after a "|" form, or -1 when the "|" is printed:
// "00", or a number from 1 to 31 whose first byte is neither "&" nor "$".
inline int ReferencePipeCode(std::string_view digits) {
  if (digits == "00") return 0;
  if (!digits.empty() && (digits[0] == '&' || digits[0] == '$')) return -1;
  const std::int64_t value = ReferenceNumber(digits);
  return value >= 1 && value <= 31 ? static_cast<int>(value) : -1;
}

}  // namespace tavrix::fuzz
