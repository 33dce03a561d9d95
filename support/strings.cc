#include "support/strings.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tavrix {

namespace {

std::size_t WidthOf(int width) {
  return width > 0 ? static_cast<std::size_t>(width) : 0;
}

}  // namespace

std::string PadRight(std::string_view text, int width, char fill) {
  std::size_t size = WidthOf(width);
  if (text.size() >= size) return std::string(text.substr(0, size));
  std::string result(text);
  result.append(size - text.size(), fill);
  return result;
}

std::string PadLeft(std::string_view text, int width, char fill) {
  std::size_t size = WidthOf(width);
  if (text.size() >= size) return std::string(text.substr(0, size));
  std::string result(size - text.size(), fill);
  result.append(text);
  return result;
}

std::string PadCenter(std::string_view text, int width, char fill) {
  std::size_t size = WidthOf(width);
  if (text.size() >= size) return std::string(text.substr(0, size));
  std::size_t left = (size - text.size()) / 2;
  std::string result(left, fill);
  result.append(text);
  result.append(size - text.size() - left, fill);
  return result;
}

std::string ShortenPath(std::string_view text, int width, char fill) {
  std::size_t size = WidthOf(width);
  if (text.size() <= size) return PadRight(text, width, fill);
  // A field narrower than the ".." marker shows as much of the marker as fits.
  if (size < 2) return std::string(size, '.');
  std::string result("..");
  result.append(text.substr(text.size() - (size - 2)));
  return result;
}

std::string RepeatChar(char ch, int count) {
  return std::string(std::min(WidthOf(count), kShortStringMax), ch);
}

char LowerCaseChar(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
}

std::string LowerCaseText(std::string_view text) {
  std::string result(text);
  for (char& ch : result) ch = LowerCaseChar(ch);
  return result;
}

std::string UpperCaseText(std::string_view text) {
  std::string result(text);
  for (char& ch : result) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return result;
}

std::string IntToText(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold every 64-bit value with its sign
  return std::string(buffer, end);
}

std::string TrimLeftChar(std::string_view text, char ch) {
  std::size_t first = text.find_first_not_of(ch);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRightChar(std::string_view text, char ch) {
  std::size_t last = text.find_last_not_of(ch);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimChar(std::string_view text, char ch) {
  return TrimRightChar(TrimLeftChar(text, ch), ch);
}

std::string StripControl(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 32) result.push_back(ch);
  }
  return result;
}

std::string TakeToken(std::string& text, char separator) {
  std::size_t at = text.find(separator);
  std::string token;
  if (at == std::string::npos) {
    token.swap(text);
  } else {
    token = text.substr(0, at);
    text.erase(0, at + 1);
  }
  return token;
}

// The text is read byte by byte into the result, and the result is checked for ending in
// the search text after every byte; the first ending found is the first occurrence, since
// all occurrences have the same length. A replaced occurrence is dropped from the result and
// the replacement is read next, so that occurrences reaching back into the result or forward
// into the rest of the text are found in the same order as by searching again from the start.
// A replacement that holds the search text would be found again for ever; it is copied to the
// result unread instead, and no occurrence may then begin before its end.
std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
  if (search.empty()) return std::string(text);
  const bool rereadReplacement = replacement.find(search) == std::string_view::npos;

  std::string result;
  result.reserve(text.size());
  std::size_t matchFloor = 0;  // no occurrence may begin before this offset of the result
  std::size_t textAt = 0;
  // Read positions in replacements still waiting to be read, the innermost last.
  std::vector<std::size_t> pending;
  while (true) {
    while (!pending.empty() && pending.back() == replacement.size()) pending.pop_back();
    if (pending.empty()) {
      if (textAt == text.size()) break;
      result.push_back(text[textAt++]);
    } else {
      result.push_back(replacement[pending.back()++]);
    }
    if (result.size() < matchFloor + search.size() || !result.ends_with(search)) continue;
    result.resize(result.size() - search.size());
    if (rereadReplacement) {
      pending.push_back(0);
    } else {
      result.append(replacement);
      matchFloor = result.size();
    }
  }
  return result;
}

}  // namespace tavrix
