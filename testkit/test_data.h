// Generated inputs: bytes whose blocks all differ, and every short word of an alphabet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix::testkit {

// Bytes that differ from block to block, so that a misplaced or repeated block shows.
std::string Pattern(std::size_t size);

// Every word of at most `length` letters of the alphabet, the empty one included, shortest
// first: inputs for comparing an operation with a plain reference exhaustively.
std::vector<std::string> WordsUpTo(std::size_t length, std::string_view alphabet);

}  // namespace tavrix::testkit
