/*
 * Reads the archive's headers at the byte offsets format.h fixes. It checks signatures on any span
 * and reads the file header's version. It turns an entry header into name, size and flag, or into
 * the first fault found. IsSafeEntryName judges a decoded name before it is joined to a directory.
 */
#include "archive/header.h"

#include <algorithm>

#include "support/coding.h"

namespace tavrix {

bool HasSignature(std::span<const unsigned char> bytes) {
  return bytes.size() >= tvx::kSignature.size() &&
         std::equal(tvx::kSignature.begin(), tvx::kSignature.end(), bytes.begin(),
                    [](char expected, unsigned char actual) {
                      // Casting the expected char keeps bytes above 0x7F equal where char is
                      // signed.
                      return static_cast<unsigned char>(expected) == actual;
                    });
}

std::uint16_t HeaderVersion(std::span<const unsigned char, tvx::kHeaderSize> header) {
  return static_cast<std::uint16_t>(
      GetLittleEndian(header.subspan(tvx::kHeaderVersionOffset, sizeof(std::uint16_t))));
}

DecodedEntry DecodeEntryHeader(std::span<const unsigned char, tvx::kEntryHeaderSize> header) {
  DecodedEntry result;
  // The checks stop at the first fault, so Entry stays empty whenever Fault is set.
  if (!HasSignature(header.subspan(tvx::kEntrySignatureOffset))) {
    result.Fault = EntryFault::kSignature;
    return result;
  }
  const std::size_t nameLength = header[tvx::kEntryNameOffset];
  if (nameLength > tvx::kEntryNameCapacity) {
    result.Fault = EntryFault::kNameLength;
    result.BadValue = static_cast<std::int64_t>(nameLength);
    return result;
  }
  const std::size_t groupLength = header[tvx::kEntryGroupOffset];
  if (groupLength > tvx::kEntryGroupCapacity) {
    result.Fault = EntryFault::kGroupLength;
    result.BadValue = static_cast<std::int64_t>(groupLength);
    return result;
  }
  // The four bytes are taken unsigned, then reinterpreted: FF FF FF FF gives 4294967295, then -1,
  // refused with BadValue -1.
  const auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(
      GetLittleEndian(header.subspan(tvx::kEntrySizeOffset, sizeof(std::int32_t)))));
  if (size < 0) {
    result.Fault = EntryFault::kNegativeSize;
    result.BadValue = size;
    return result;
  }
  const auto* chars = reinterpret_cast<const char*>(header.data());
  result.Entry.FileName.assign(chars + tvx::kEntryNameOffset + 1, nameLength);
  result.Entry.FileSize = size;
  result.Entry.Executable = header[tvx::kEntryExecutableOffset] != 0;
  result.Entry.GroupName.assign(chars + tvx::kEntryGroupOffset + 1, groupLength);
  return result;
}

bool IsSafeEntryName(std::string_view name) {
  // The needle needs its explicit length of 2; a plain literal would end at its zero byte, and
  // that byte would never be searched for.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace tavrix
