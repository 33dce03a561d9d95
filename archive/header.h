// Decoding of the archive's file header and entry headers (layout in format.h), shared by the
// reader and the packaging tools so that both judge an archive by the same rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "archive/format.h"

namespace tavrix {

struct EntryHeader {
  std::string FileName;
  std::int64_t FileSize = 0;  // the number of data bytes after the header
  bool Executable = false;
  std::string GroupName;
};

// True when the bytes begin with the five signature bytes.
bool HasSignature(std::span<const unsigned char> bytes);
// The version field of a file header.
std::uint16_t HeaderVersion(std::span<const unsigned char, tvx::kHeaderSize> header);

// What makes an entry header unusable. Any of these ends a walk as damage.
enum class EntryFault {
  kNone,
  kSignature,     // the five signature bytes are missing
  kNameLength,    // length byte above the name's capacity
  kGroupLength,   // length byte above the group's capacity
  kNegativeSize,  // a negative size would move the walk backwards
};

struct DecodedEntry {
  EntryFault Fault = EntryFault::kNone;
  // The offending length byte or size when fault is set.
  std::int64_t BadValue = 0;
  EntryHeader Entry;  // filled only when Fault is kNone
};

DecodedEntry DecodeEntryHeader(std::span<const unsigned char, tvx::kEntryHeaderSize> header);

// False for names that would not stay inside the target directory when joined to it: "",
// ".", "..", and names holding "/" or a zero byte (which would cut the path short).
bool IsSafeEntryName(std::string_view name);

}  // namespace tavrix
