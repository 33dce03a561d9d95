// Text that the operator typed, seen as characters: in UTF-8 mode a character is one UTF-8
// sequence (a valid lead byte and its continuation bytes), otherwise every byte is one.
// A lead byte whose sequence is cut short, or any byte that starts no valid sequence, is one
// character of its own, shown as "?".
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavrix {

// The number of bytes of the character that begins at `pos` (pos < text.size()). While a UTF-8
// character is typed byte by byte, its bytes so far make one character.
std::size_t TypedCharLength(std::string_view text, std::size_t pos, bool utf8);

// The byte offset of every character's start, followed by text.size().
std::vector<std::size_t> TypedCharStarts(std::string_view text, bool utf8);

// True when the character of `length` bytes at `pos` is a complete UTF-8 sequence that a UTF-8
// terminal shows as itself.
bool CompleteUtf8Char(std::string_view text, std::size_t pos, std::size_t length);

// The cells that the character of `length` bytes at `pos` takes on a terminal: 2 for a complete
// UTF-8 character that terminals draw double-width (East Asian scripts, most pictographs), 1 for
// every other.
int TypedCharCells(std::string_view text, std::size_t pos, std::size_t length);

// The cells that `text` takes, character by character.
int TypedTextCells(std::string_view text, bool utf8);

}  // namespace tavrix
