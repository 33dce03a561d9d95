/*
 * Reads the one or two bytes after a "|" as a colour code in a few fixed spellings, returning -1
 * for anything else.
 */
#include "console/pipe_code.h"

namespace tavrix {

namespace {

int DecimalDigit(char ch) {
  return ch >= '0' && ch <= '9' ? ch - '0' : -1;
}

// A code of one digit is never 0: "0" alone, "+0" and "x0" leave the "|" ordinary.
int NonZero(int value) {
  return value > 0 ? value : -1;
}

int HexDigit(char ch) {
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return DecimalDigit(ch);
}

}  // namespace

int PipeCode(std::string_view digits) {
  // Handled first because the two-digit rule below accepts only 1 to 31.
  if (digits == "00") return 0;
  // Cuts at the first zero byte: "5\0" reads as "5" and gives 5, while a leading zero byte leaves
  // nothing and gives -1.
  const std::string_view code = digits.substr(0, digits.find('\0'));
  if (code.size() == 1) return NonZero(DecimalDigit(code[0]));
  if (code.size() != 2) return -1;
  const char first = code[0];
  const char second = code[1];
  if (first == ' ' || first == '\t' || first == '+') return NonZero(DecimalDigit(second));
  if (second == ' ') return NonZero(DecimalDigit(first));
  if (first == 'x' || first == 'X') return NonZero(HexDigit(second));
  if (code == "%1") return 1;
  if (DecimalDigit(first) < 0 || DecimalDigit(second) < 0) return -1;
  // "15" gives 15; "32" and "99" fall outside the range and give -1.
  const int value = DecimalDigit(first) * 10 + DecimalDigit(second);
  return value >= 1 && value <= 31 ? value : -1;
}

}  // namespace tavrix
