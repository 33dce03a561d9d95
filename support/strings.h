// String utilities shared by the screens, the installation modes and the output object.
// Characters are single bytes; case conversion touches ASCII letters only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

// Longest text a screen line, a message or a path field of the package's formats can carry.
inline constexpr std::size_t kShortStringMax = 255;

// The first `width` bytes of a longer text, or the text followed by fill bytes up to width.
std::string PadRight(std::string_view text, int width, char fill);
// The first `width` bytes of a text that is not shorter, or fill bytes followed by the text.
std::string PadLeft(std::string_view text, int width, char fill);
// The text between fill bytes, the odd one on the right; a longer text keeps its first bytes.
std::string PadCenter(std::string_view text, int width, char fill);
// PadRight when the text fits; otherwise ".." and the last width - 2 bytes, to show a path's end.
std::string ShortenPath(std::string_view text, int width, char fill);
// count copies of ch, at most 255.
std::string RepeatChar(char ch, int count);

char LowerCaseChar(char ch);
std::string LowerCaseText(std::string_view text);
std::string UpperCaseText(std::string_view text);

std::string IntToText(std::int64_t value);

std::string TrimLeftChar(std::string_view text, char ch);
std::string TrimRightChar(std::string_view text, char ch);
std::string TrimChar(std::string_view text, char ch);
// Removes every byte below 32.
std::string StripControl(std::string_view text);
// Returns what stands before the first separator and leaves in `text` what follows it.
std::string TakeToken(std::string& text, char separator);
// Replaces the first occurrence of search again and again until none is left. A replacement
// that itself holds the search text is inserted once per occurrence and never searched again.
// Callers replace one byte by another: a longer replacement can, for a few pairs, keep making
// new occurrences without end ("aab" with "ab" replaced by "bbaa" grows for ever).
std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement);

}  // namespace tavrix
