// The install archive, install_data.tvx: an 11-byte file header, then entries one after
// another, each a 98-byte entry header followed by exactly FileSize data bytes. No index,
// no end marker: the archive ends where the file ends, at an entry boundary. Integers are
// little-endian. A short string of capacity N takes N + 1 bytes: a length byte (0 to N)
// and N character bytes, of which the first `length` are the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrix::tvx {

// The five signature bytes that open the file header and every entry header.
inline constexpr std::string_view kSignature{"\x04TVX\x1A", 5};
inline constexpr std::uint16_t kVersion = 3;

// File header.
inline constexpr std::size_t kHeaderSignatureOffset = 0;  // 5 bytes
inline constexpr std::size_t kHeaderVersionOffset = 5;    // unsigned 16-bit
inline constexpr std::size_t kHeaderReservedOffset = 7;   // 4 bytes the reader never looks at
inline constexpr std::size_t kHeaderSize = 11;

// Entry header.
inline constexpr std::size_t kEntrySignatureOffset = 0;  // 5 bytes
inline constexpr std::size_t kEntryNameOffset = 5;       // short string, capacity 80
inline constexpr std::size_t kEntryNameCapacity = 80;
inline constexpr std::size_t kEntrySizeOffset = 86;        // signed 32-bit
inline constexpr std::size_t kEntryExecutableOffset = 90;  // 0 = ordinary, else mode 0777
inline constexpr std::size_t kEntryGroupOffset = 91;       // short string, capacity 6
inline constexpr std::size_t kEntryGroupCapacity = 6;
inline constexpr std::size_t kEntryHeaderSize = 98;

inline constexpr std::int64_t kMaxFileSize = 2147483647;

// The group that a walk asks for to stop at every entry; no entry needs to carry it.
inline constexpr std::string_view kAllGroups = "ALL";

}  // namespace tavrix::tvx
