// The encodings of the package's binary files, the archive and the data files alike: short
// strings (a length byte, then the characters, in a field of fixed capacity) and little-endian
// integers of a fixed width.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrix {

// Writes a short string at `offset`: the length byte and the characters, at most `capacity` of
// them. The rest of the field keeps the bytes it held.
inline void PutShortString(std::string& bytes, std::size_t offset, std::size_t capacity,
                           std::string_view text) {
  const std::size_t length = std::min(text.size(), capacity);
  bytes[offset] = static_cast<char>(length);
  bytes.replace(offset + 1, length, text.substr(0, length));
}

// The text of the short string at `offset`: as many characters as its length byte says, or
// those up to the end of the bytes.
inline std::string GetShortString(std::string_view bytes, std::size_t offset) {
  return std::string(bytes.substr(offset + 1, static_cast<unsigned char>(bytes[offset])));
}

// Writes the low `width` bytes of value at `offset`, the lowest first.
inline void PutLittleEndian(std::string& bytes, std::size_t offset, std::uint64_t value,
                            std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// The unsigned value of the bytes (at most eight), the lowest first.
inline std::uint64_t GetLittleEndian(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace tavrix
