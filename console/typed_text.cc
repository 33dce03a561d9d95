#include "console/typed_text.h"

#include <cstdint>

namespace tavrix {

namespace {

bool Continuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The sequence length a lead byte announces, 0 for a byte that leads none.
std::size_t AnnouncedLength(std::uint8_t lead) {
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
  return static_cast<std::uint8_t>(text[pos]);
}

}  // namespace

std::size_t TypedCharLength(std::string_view text, std::size_t pos, bool utf8) {
  if (!utf8) return 1;
  const std::uint8_t lead = At(text, pos);
  const std::size_t announced = AnnouncedLength(lead);
  if (announced == 0) return 1;
  std::size_t length = 1;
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
  return AnnouncedLength(lead) == length && TypedCharLength(text, pos, true) == length;
}

}  // namespace tavrix
