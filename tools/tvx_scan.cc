/*
 * Walks an archive with reads at explicit offsets and stops at the first fault. It checks the file
 * header's length, signature and version first, then each entry header in turn, and then that the
 * entry's data fits inside the file. No entry data is read: the next header's offset is worked out
 * from the recorded size. An entry reaches onEntry and the counts only once its data is known to
 * be present. Every refusal goes through Fault, which returns the counts gathered so far together
 * with an offset and a message.
 */
#include "tools/tvx_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "archive/format.h"
#include "support/fd.h"
#include "tools/printable.h"

namespace tavrix {

namespace {

// Takes the result by value, so the entries and data bytes already counted go out with the fault.
ScanResult Fault(ScanResult result, std::int64_t offset, std::string message) {
  result.faulty = true;
  result.faultOffset = offset;
  result.fault = std::move(message);
  return result;
}

// Reads errno, so it has to be called right after the failing call, before anything else can
// change errno.
std::string ReadError() {
  return std::string("read error: ") + std::strerror(errno);
}

}  // namespace

ScanResult ScanArchive(int fd, bool checkNames,
                       const std::function<void(const EntryHeader&)>& onEntry) {
  ScanResult result;
  struct stat st;
  // The walk is bounded by st_size, which gives a length only for a regular file; anything else is
  // refused before any read.
  if (::fstat(fd, &st) != 0) return Fault(result, 0, ReadError());
  if (!S_ISREG(st.st_mode)) return Fault(result, 0, "not a regular file");
  const std::int64_t fileSize = st.st_size;

  unsigned char header[tvx::kHeaderSize];
  ssize_t got = PreadFull(fd, header, sizeof header, 0);
  if (got < 0) return Fault(result, 0, ReadError());
  // A short count means the file ended inside the header, and that count is the fault offset. An
  // empty file gives offset 0 and "cut short (0 of 11 bytes)", as the tests expect.
  if (got < static_cast<ssize_t>(sizeof header)) {
    return Fault(result, got,
                 "file header cut short (" + std::to_string(got) + " of " +
                     std::to_string(tvx::kHeaderSize) + " bytes)");
  }
  if (!HasSignature(header)) {
    return Fault(result, tvx::kHeaderSignatureOffset, "no archive signature");
  }
  // The version is read only once the signature is known to be there.
  if (const std::uint16_t version = HeaderVersion(header); version != tvx::kVersion) {
    return Fault(
        result, tvx::kHeaderVersionOffset,
        "version " + std::to_string(version) + ", expected " + std::to_string(tvx::kVersion));
  }

  // The loop ends cleanly only when an entry's data ends exactly at the file's end. Leftover bytes
  // fewer than a header are "cut short"; longer leftover bytes must begin with an entry signature.
  for (std::int64_t offset = tvx::kHeaderSize; offset < fileSize;) {
    unsigned char bytes[tvx::kEntryHeaderSize];
    got = PreadFull(fd, bytes, sizeof bytes, static_cast<off_t>(offset));
    if (got < 0) return Fault(result, offset, ReadError());
    if (got < static_cast<ssize_t>(sizeof bytes)) {
      return Fault(result, offset,
                   "entry header cut short (" + std::to_string(got) + " of " +
                       std::to_string(tvx::kEntryHeaderSize) + " bytes)");
    }
    const DecodedEntry decoded = DecodeEntryHeader(bytes);
    // Formatted once for the messages below; only the length and size faults use it.
    const std::string value = std::to_string(decoded.BadValue);
    switch (decoded.Fault) {
      case EntryFault::kNone:
        break;
      case EntryFault::kSignature:
        return Fault(result, offset + tvx::kEntrySignatureOffset, "no entry signature");
      case EntryFault::kNameLength:
        return Fault(
            result, offset + tvx::kEntryNameOffset,
            "name length " + value + " exceeds " + std::to_string(tvx::kEntryNameCapacity));
      case EntryFault::kGroupLength:
        return Fault(
            result, offset + tvx::kEntryGroupOffset,
            "group length " + value + " exceeds " + std::to_string(tvx::kEntryGroupCapacity));
      case EntryFault::kNegativeSize:
        return Fault(result, offset + tvx::kEntrySizeOffset, "negative size " + value);
    }
    const EntryHeader& entry = decoded.Entry;
    // List passes false so that it can still show such names; Verify passes true.
    if (checkNames && !IsSafeEntryName(entry.FileName)) {
      return Fault(result, offset + tvx::kEntryNameOffset,
                   "name \"" + Printable(entry.FileName) + "\" would not stay in its directory");
    }
    // Data begins right after the fixed-size entry header, and a full header was read, so data is
    // at most fileSize.
    const std::int64_t data = offset + static_cast<std::int64_t>(tvx::kEntryHeaderSize);
    // Subtracting keeps the sum of offset and a large size from being formed. Example: entry "b"
    // holds 2 bytes but records 3, so 2 < 3 gives "cut short (2 of 3 bytes)" at the data's offset.
    if (entry.FileSize > fileSize - data) {
      return Fault(result, data,
                   "data of \"" + Printable(entry.FileName) + "\" cut short (" +
                       std::to_string(fileSize - data) + " of " + std::to_string(entry.FileSize) +
                       " bytes)");
    }
    onEntry(entry);
    ++result.entries;
    result.dataBytes += entry.FileSize;
    // A zero-size entry moves the walk forward by its header alone.
    offset = data + entry.FileSize;
  }
  return result;
}

}  // namespace tavrix
