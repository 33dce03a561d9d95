// Reader of the install archive (see format.h). One forward pass per open: entries of the
// searched group are found in file order and each is either extracted or skipped.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/header.h"
#include "support/fd.h"
#include "support/replace_file.h"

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
    std::string name;
    std::vector<std::int64_t> headers;  // positions of its entry headers, in file order
    std::vector<std::int64_t> sizes;    // the data sizes of those entries
    std::vector<std::string> names;     // and their names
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
  // Data passes between archive and target in blocks of this size.
  static constexpr std::size_t kBlockSize = 65536;
  // Entries of more than one block are moved by the kernel through a pipe of kPipeSize bytes,
  // kSplicePiece at a time into it and kWritePiece at a time out of it into the target. An
  // entry's data starts anywhere in a page of the archive; the kernel's own file-to-file copy
  // moves it in pieces that end where the archive's pages end, in the middle of the target's
  // pages, and the target then takes each piece in many small writes. Pieces that the reader
  // chooses begin and end on the target's page boundaries.
  // The target's page cache takes each write in memory blocks as large as the write. Large
  // blocks come from memory that has lain free in large runs, which a virtual machine may have
  // handed back to its host; the host then fills it anew, page by page, as it is first written:
  // 512 MiB written 512 KiB at a time took 0.5 s where it took 0.15 s on memory in use. Writes
  // of 64 KiB, the size the kernel's own copy makes, are served from the small free blocks.
  static constexpr std::size_t kPipeSize = 1024 * 1024;
  static constexpr std::int64_t kSplicePiece = 512 * 1024;
  static constexpr std::size_t kWritePiece = 64 * 1024;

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
  // Writes the rest of the current entry's data to directory + FileName, as a new file that
  // takes the name only once it is complete (FileReplacement): after a failure the name holds
  // what it held before. The directory is used as given (it must end in "/" or be empty).
  // Fails without reading for a name that could leave the directory ("", ".", "..", or one
  // holding "/" or a zero byte) and for a target that cannot be created (a directory at the
  // name among them).
  // With staged, the new file is not given the name but staged under a hidden name beside it
  // (FileReplacement::Stage), for a ReplacementSet.
  bool ExtractEntry(std::string_view directory, StagedFile* staged = nullptr);
  // After a successful ExtractEntry without staging: the name was free, so the file is new.
  bool CreatedLast() const { return createdLast_; }
  // Whether the last ExtractEntry failed because a stop signal arrived (StopSignal).
  bool Stopped() const { return stopped_; }
  // The errno value of the system call that made the last ExtractEntry fail; 0 when it failed
  // for damage, a stop signal or an unsafe name.
  int WriteError() const { return writeError_; }
  // With flush on, each extracted file is on disk before it takes its name, and its directory
  // after: for changes to a live installation. Off at construction; kept across opens.
  void SetFlush(bool flush) { flush_ = flush; }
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
  // ReadAt of an entry header, taken from nextHeader_ when the last small entry's read brought
  // it along.
  ssize_t ReadHeader(unsigned char* header);
  // WriteData for an entry of one block or less, through the buffer.
  bool WriteSmallData(int target);
  // Lets the kernel copy up to count bytes from the read position to the end of target,
  // moving the read position past the bytes that reached it. Returns their number; fewer
  // than count when the archive ended, a write failed or the kernel offers no such copy here.
  std::int64_t CopyInKernel(int target, std::int64_t count);
  // The pipe that SpliceThroughPipe moves data through; false when there is none to be had.
  bool SplicePipeReady();
  // Writes the rest of the current entry's data to target; false when the archive ended inside
  // it (damage) or a write failed.
  bool WriteData(int target);
  // Moves data from the archive into the pipe and from there into target, a piece at a time.
  std::int64_t SpliceThroughPipe(int target, std::int64_t count);
  void DropPipe();
  // Whether a stop signal has arrived; the data's pieces look between them.
  bool StopNow();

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
  bool copyRange_ = true;  // cleared when the kernel cannot copy between these files
  bool splice_ = true;     // cleared when no pipe is to be had or splicing is not offered
  bool flush_ = false;
  bool createdLast_ = false;
  bool stopped_ = false;
  int writeError_ = 0;
  UniqueFd pipeRead_, pipeWrite_;
  std::optional<FileReplacement> output_;  // made at the first extraction of a walk
  // kBufferSize bytes: a block and the header after it, made at the first use.
  static constexpr std::size_t kBufferSize = kBlockSize + tvx::kEntryHeaderSize;
  std::unique_ptr<char[]> buffer_;
  // The entry header at nextHeaderAt_ (-1: none), read along with the data before it.
  unsigned char nextHeader_[tvx::kEntryHeaderSize] = {};
  std::int64_t nextHeaderAt_ = -1;
};

}  // namespace tavrix
