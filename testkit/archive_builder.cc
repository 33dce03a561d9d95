/*
 * Turns the entries a test adds into the bytes of an install archive. The archive starts with a
 * zero-filled file header holding the signature and version. Then, for each entry in the order
 * added, comes a zero-filled entry header followed by the entry's data. Bytes builds the whole
 * archive anew on each call, and WriteTo stores it in a file.
 */
#include "testkit/archive_builder.h"

#include "archive/format.h"
#include "support/coding.h"
#include "testkit/files.h"

namespace tavrix::testkit {

// Fills an Entry with no overrides, so the stored lengths and size match the given text and data.
ArchiveBuilder& ArchiveBuilder::Add(std::string name, std::string group, std::string data,
                                    bool executable) {
  Entry entry;
  entry.name = std::move(name);
  entry.group = std::move(group);
  entry.data = std::move(data);
  entry.executable = executable;
  return Add(std::move(entry));
}

ArchiveBuilder& ArchiveBuilder::Add(Entry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

ArchiveBuilder& ArchiveBuilder::Version(std::uint16_t version) {
  version_ = version;
  return *this;
}

namespace {

// A name or group as the archive holds it, its characters cut at the field's capacity; the
// length byte tells the text's own length unless a test sets another, so that a damaged header
// can be written.
void PutEntryText(std::string& header, std::size_t offset, std::size_t capacity,
                  std::string_view text, std::optional<std::uint8_t> lengthOverride) {
  PutShortString(header, offset, capacity, text);
  // Written after PutShortString, so an override replaces whatever length byte that call put at
  // offset.
  header[offset] =
      static_cast<char>(lengthOverride.value_or(static_cast<std::uint8_t>(text.size())));
}

}  // namespace

std::string ArchiveBuilder::Bytes() const {
  std::string out(tvx::kHeaderSize, '\0');
  out.replace(tvx::kHeaderSignatureOffset, tvx::kSignature.size(), tvx::kSignature);
  PutLittleEndian(out, tvx::kHeaderVersionOffset, version_, 2);
  for (const Entry& entry : entries_) {
    std::string header(tvx::kEntryHeaderSize, '\0');
    header.replace(tvx::kEntrySignatureOffset, tvx::kSignature.size(),
                   entry.badSignature ? std::string_view("\x04TVY\x1A", 5) : tvx::kSignature);
    PutEntryText(header, tvx::kEntryNameOffset, tvx::kEntryNameCapacity, entry.name,
                 entry.nameLenOverride);
    // A negative override is stored as its unsigned 32-bit pattern: -1 becomes 0xFFFFFFFF.
    std::int32_t size = entry.sizeOverride.value_or(static_cast<std::int32_t>(entry.data.size()));
    PutLittleEndian(header, tvx::kEntrySizeOffset, static_cast<std::uint32_t>(size), 4);
    header[tvx::kEntryExecutableOffset] = entry.executable ? 1 : 0;
    PutEntryText(header, tvx::kEntryGroupOffset, tvx::kEntryGroupCapacity, entry.group,
                 entry.groupLenOverride);
    out += header;
    // The data is appended whole whatever size the header states, so a stated size larger than the
    // data leaves the entry cut off.
    out += entry.data;
  }
  return out;
}

void ArchiveBuilder::WriteTo(const std::string& path) const {
  WriteFile(path, Bytes());
}

}  // namespace tavrix::testkit
