/*
 * Builds deterministic test inputs: a byte pattern that does not repeat block by block, and every
 * word up to a given length in breadth-first order.
 */
#include "testkit/test_data.h"

namespace tavrix::testkit {

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  // i = 1 gives 7; i = 251 gives (1757 + 1) & 0xFF = 222.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

std::vector<std::string> WordsUpTo(std::size_t length, std::string_view alphabet) {
  std::vector<std::string> words{""};
  // words grows while it is being walked. For length 2 over "ab" the result is "", a, b, aa, ab,
  // ba, bb.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].size() == length) continue;
    for (char ch : alphabet) words.push_back(words[i] + ch);
  }
  return words;
}

}  // namespace tavrix::testkit
