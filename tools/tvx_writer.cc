/*
 * Checks entry fields against the archive format's limits, encodes the fixed-size file and entry
 * headers, and copies an entry's data into the archive. Each Problem function returns an empty
 * string for a field that passes, so callers test empty() and otherwise show the text.
 * EncodeEntryHeader relies on those checks having passed and stores the fields as given.
 * WriteEntry writes the header and then exactly the declared size in blocks, feeding the hash the
 * same bytes in the same order as the file receives them.
 */
#include "tools/tvx_writer.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/format.h"
#include "archive/header.h"
#include "support/coding.h"
#include "support/fd.h"
#include "tools/printable.h"

namespace tavrix {

namespace {

// A 200000-byte file goes over as three full blocks and a last one of 3392 bytes.
constexpr std::size_t kCopyBlock = 65536;

}  // namespace

std::string EntryNameProblem(std::string_view name) {
  // The length is checked first, so an overlong name is reported by its length even if it is also
  // unsafe.
  if (name.size() > tvx::kEntryNameCapacity) {
    return "name is " + std::to_string(name.size()) + " bytes long, at most " +
           std::to_string(tvx::kEntryNameCapacity) + " fit";
  }
  // This is the same test the scan makes with checkNames, so a name packed here also passes
  // verify.
  if (!IsSafeEntryName(name)) {
    return "name \"" + Printable(name) +
           "\" is not a plain file name (empty, \".\", \"..\", or holding \"/\" or a zero byte)";
  }
  return {};
}

std::string EntryGroupProblem(std::string_view group) {
  // The reader would accept an empty group, but it is refused here.
  if (group.empty()) return "group is empty";
  if (group.size() > tvx::kEntryGroupCapacity) {
    return "group \"" + Printable(group) + "\" is longer than " +
           std::to_string(tvx::kEntryGroupCapacity) + " bytes";
  }
  return {};
}

std::string EntrySizeProblem(std::int64_t size) {
  // The size is stored in four bytes (see EncodeEntryHeader), so anything above kMaxFileSize, or
  // below zero, cannot be stored.
  if (size < 0 || size > tvx::kMaxFileSize) {
    return "file is " + std::to_string(size) + " bytes long, at most " +
           std::to_string(tvx::kMaxFileSize) + " fit";
  }
  return {};
}

std::string EncodeArchiveHeader() {
  // Starts from zero bytes, so every byte not written below stays zero.
  std::string header(tvx::kHeaderSize, '\0');
  header.replace(tvx::kHeaderSignatureOffset, tvx::kSignature.size(), tvx::kSignature);
  PutLittleEndian(header, tvx::kHeaderVersionOffset, tvx::kVersion, sizeof(tvx::kVersion));
  return header;
}

std::string EncodeEntryHeader(const PackEntry& entry) {
  std::string header(tvx::kEntryHeaderSize, '\0');
  header.replace(tvx::kEntrySignatureOffset, tvx::kSignature.size(), tvx::kSignature);
  PutShortString(header, tvx::kEntryNameOffset, tvx::kEntryNameCapacity, entry.Name);
  // The value is cast wide but written in only four bytes. EntrySizeProblem keeps it at most
  // kMaxFileSize, so nothing is lost.
  PutLittleEndian(header, tvx::kEntrySizeOffset, static_cast<std::uint64_t>(entry.Size),
                  sizeof(std::int32_t));
  // The flag is one byte, 1 for a program and 0 otherwise.
  header[tvx::kEntryExecutableOffset] = entry.Executable ? 1 : 0;
  PutShortString(header, tvx::kEntryGroupOffset, tvx::kEntryGroupCapacity, entry.Group);
  return header;
}

bool WriteEntry(int out, const PackEntry& entry, int source, std::string& error, Sha256* hash) {
  const std::string header = EncodeEntryHeader(entry);
  // The header is written and hashed before any data, so the hash order follows the file order.
  if (!WriteAll(out, header.data(), header.size())) {
    error = std::string("cannot write the archive: ") + std::strerror(errno);
    return false;
  }
  if (hash != nullptr) hash->Add(header.data(), header.size());
  // The buffer starts uninitialised; ReadFull fills each block before it is written or hashed.
  auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  // Counts down the size declared in the entry, not to the source's end, so bytes added to the
  // file after its size was taken are not copied.
  for (std::int64_t left = entry.Size; left > 0;) {
    // Example: with 3392 bytes left, the block is 3392; otherwise it is a full 65536.
    const std::size_t block =
        left < static_cast<std::int64_t>(kCopyBlock) ? static_cast<std::size_t>(left) : kCopyBlock;
    const ssize_t got = ReadFull(source, buffer.get(), block);
    if (got < 0) {
      error = std::string("cannot read the file: ") + std::strerror(errno);
      return false;
    }
    // The header already promised entry.Size bytes, so at this point the output holds an
    // incomplete entry.
    if (static_cast<std::size_t>(got) != block) {
      error = "the file got shorter while it was packed";
      return false;
    }
    if (!WriteAll(out, buffer.get(), block)) {
      error = std::string("cannot write the archive: ") + std::strerror(errno);
      return false;
    }
    // Bytes are hashed only after they are written.
    if (hash != nullptr) hash->Add(buffer.get(), block);
    left -= static_cast<std::int64_t>(block);
  }
  return true;
}

}  // namespace tavrix
