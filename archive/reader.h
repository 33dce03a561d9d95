// The walk of the install archive (see format.h). One forward pass per open: entries of the
// searched group are found in file order, their headers decoded (DecodeEntryHeader), and each
// one's data is either read (ReadData, or by others as a range of the file) or skipped. Writing
// an entry to a file is EntryWriter's job.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/header.h"
#include "support/fd.h"

namespace tavrix {

// Where the entries of one archive file lie, as a walk over all of its entries found them on
// the way to the file's clean end: the position of every entry header, by group. A walk of one
// group over the same, unchanged file then goes from one of its entries to the next without
// reading the headers of the others in between.
class ArchiveMap {
 public:
  // True once a walk has reached the clean end of the file while making it.
  bool Complete() const { return complete_; }
  // The data sizes of the entries of one group, in file order.
  std::vector<std::int64_t> SizesOf(std::string_view group) const;
  // The header positions of the entries whose names `wanted` accepts, of every group, in file
  // order: for a walk of just those (ArchiveReader::OpenEntries).
  std::vector<std::int64_t> HeadersNamed(
      const std::function<bool(std::string_view name)>& wanted) const;

 private:
  friend class ArchiveReader;
  struct Group {
    std::string Name;
    std::vector<std::int64_t> Headers;  // positions of its entry headers, in file order
    std::vector<std::int64_t> Sizes;    // the data sizes of those entries
    std::vector<std::string> Names;     // and their names
  };
  void Clear();
  void Add(std::string_view group, std::int64_t header, std::int64_t size, std::string_view name);
  const std::vector<std::int64_t>* HeadersOf(std::string_view group) const;
  // Whether st describes the file the map was made of, unchanged since then.
  bool Describes(const struct stat& st) const;

  bool complete_ = false;
  struct stat file_ {};  // the file as it was opened for the walk that made the map
  std::vector<Group> groups_;
};

class ArchiveReader {
 public:
  // The most data one ReadData takes.
  static constexpr std::size_t kBlockSize = 65536;

  // Opens baseName + ".tvx" read-only and checks its header; an open walk is closed first.
  // False leaves the reader closed. A complete map of the same, unchanged file lets a walk of
  // one group read the headers of that group's entries only; any other map is ignored. A map
  // that is followed must outlive the walk, unchanged.
  bool OpenArchive(std::string_view baseName, std::string_view group,
                   const ArchiveMap* map = nullptr);
  // Opens baseName + ".tvx" for a walk of just the entries whose headers lie at `headers`
  // (ArchiveMap::HeadersNamed), in that order, reading no other entry's header. False, with the
  // reader closed, where OpenArchive fails and where the map does not describe the file as it
  // is now.
  bool OpenEntries(std::string_view baseName, const ArchiveMap& map,
                   std::vector<std::int64_t> headers);
  // Makes map anew from the walk just opened, which must search every group ("ALL"); the map is
  // complete when the walk reaches the clean end of the file. The map must outlive the walk.
  void MapWalk(ArchiveMap& map);
  // Moves to the next entry of the searched group ("ALL": every entry). False at the clean
  // end of the archive, and also on damage, which Damaged() then tells apart.
  bool FindNextEntry();
  // Moves past the rest of the current entry's data.
  void SkipEntry();
  // The part of the current entry's data not read yet, as a range of the archive file.
  struct DataRange {
    int File = -1;
    std::int64_t Offset = 0;
    std::int64_t Size = 0;
  };
  DataRange RestOfData() const;
  // Reads the next `size` bytes of the current entry's data (at most kBlockSize and the rest) and
  // moves past them. The bytes stay in the reader's buffer until its next read. Fewer when the
  // archive ends inside the data or a read fails, which is damage.
  std::span<const char> ReadData(std::size_t size);
  // Moves past the next `count` bytes of the current entry's data, which were read from
  // RestOfData's range by other means (a copy in the kernel).
  void DataRead(std::int64_t count);
  void CloseArchive();

  bool IsOpen() const { return file_.valid(); }
  // True when the walk ended at anything but end of file at an entry boundary: a cut-short
  // entry header, bytes without the signature, an invalid field, data cut short, or a read
  // error. Kept after CloseArchive until the next open.
  bool Damaged() const { return damaged_; }
  const EntryHeader& CurrentEntry() const { return current_; }

 private:
  // FindNextEntry by the map: reads the header where the map has the group's next entry.
  bool FindMappedEntry();
  // Moves the read position forward by count bytes; data reaching past the end of the
  // file is damage.
  bool Advance(std::int64_t count);
  // Reads at the read position (without moving it) until size bytes arrived or the file
  // ended; retries after signals. The number of bytes read, or -1 when a read failed.
  ssize_t ReadAt(void* buffer, std::size_t size);
  // ReadAt of an entry header, taken from nextHeader_ when the read of the data before it
  // brought it along.
  ssize_t ReadHeader(unsigned char* header);

  UniqueFd file_;
  struct stat fileStat_ {};  // as opened: its size tells data cut short
  std::string searchGroup_;
  std::int64_t entryEnd_ = 0;     // where the data of the entry last found ends
  ArchiveMap* making_ = nullptr;  // the map this walk makes, if any
  // The headers of the searched group's entries, from a map, and the index of the next one.
  const std::vector<std::int64_t>* mapped_ = nullptr;
  std::vector<std::int64_t> chosen_;  // the headers of OpenEntries
  std::size_t next_ = 0;
  EntryHeader current_;
  std::int64_t position_ = 0;  // read position in the archive; the descriptor's own is unused
  bool damaged_ = false;
  // kBufferSize bytes: a block and the header after it, made at the first use.
  static constexpr std::size_t kBufferSize = kBlockSize + tvx::kEntryHeaderSize;
  std::unique_ptr<char[]> buffer_;
  // The entry header at nextHeaderAt_ (-1: none), read along with the data before it.
  unsigned char nextHeader_[tvx::kEntryHeaderSize] = {};
  std::int64_t nextHeaderAt_ = -1;
};

}  // namespace tavrix
