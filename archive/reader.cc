#include "archive/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tavrix {

bool ArchiveReader::OpenArchive(std::string_view baseName, std::string_view group) {
  CloseArchive();
  damaged_ = false;
  current_ = {};
  searchGroup_ = group;

  const std::string path = std::string(baseName) + ".tvx";
  // The reader never writes to the archive, so reading rights are enough. O_NONBLOCK only
  // keeps a FIFO of that name from stalling the open; anything but a regular file is refused,
  // since the walk needs the file's size to tell data cut short from a complete archive.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  unsigned char header[tvx::kHeaderSize];
  if (ReadFull(fd.get(), header, sizeof header) != static_cast<ssize_t>(sizeof header) ||
      !HasSignature(header) || HeaderVersion(header) != tvx::kVersion) {
    return false;
  }
  file_ = std::move(fd);
  fileSize_ = st.st_size;
  position_ = tvx::kHeaderSize;
  return true;
}

bool ArchiveReader::FindNextEntry() {
  if (!IsOpen() || damaged_) return false;
  for (;;) {
    unsigned char header[tvx::kEntryHeaderSize];
    const ssize_t got = ReadFull(file_.get(), header, sizeof header);
    if (got == 0) {  // the end of the file at an entry boundary: the archive is complete
      current_ = {};
      return false;
    }
    DecodedEntry decoded;
    if (got == static_cast<ssize_t>(sizeof header)) {
      position_ += got;
      decoded = DecodeEntryHeader(header);
    }
    if (got != static_cast<ssize_t>(sizeof header) || decoded.fault != EntryFault::kNone) {
      damaged_ = true;
      current_ = {};
      return false;
    }
    current_ = std::move(decoded.entry);
    if (searchGroup_ == tvx::kAllGroups || current_.GroupName == searchGroup_) return true;
    if (!Advance(current_.FileSize)) {
      current_ = {};
      return false;
    }
  }
}

void ArchiveReader::SkipEntry() {
  if (!IsOpen() || damaged_) return;
  if (Advance(current_.FileSize)) current_.FileSize = 0;
}

bool ArchiveReader::Advance(std::int64_t count) {
  // lseek happily moves past the end of the file, so the size learnt at open decides.
  if (count > fileSize_ - position_ || ::lseek(file_.get(), count, SEEK_CUR) < 0) {
    damaged_ = true;
    return false;
  }
  position_ += count;
  return true;
}

bool ArchiveReader::ExtractEntry(std::string_view directory) {
  if (!IsOpen() || damaged_ || !IsSafeEntryName(current_.FileName)) return false;
  const std::string target = std::string(directory) + current_.FileName;
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out.valid()) return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBlockSize);

  // Full blocks while at least one remains, then a last block of the rest, possibly empty.
  for (bool last = false; !last;) {
    last = current_.FileSize < static_cast<std::int64_t>(kBlockSize);
    const std::size_t block = last ? static_cast<std::size_t>(current_.FileSize) : kBlockSize;
    const ssize_t got = ReadFull(file_.get(), buffer_.get(), block);
    if (got > 0) position_ += got;
    if (got != static_cast<ssize_t>(block)) {  // the archive ends inside the data
      damaged_ = true;
      return false;
    }
    if (!WriteAll(out.get(), buffer_.get(), block)) return false;
    current_.FileSize -= static_cast<std::int64_t>(block);
  }
  // Programs must be runnable by whoever runs the board, whatever the umask; a file system
  // that keeps no modes does not make the extraction fail.
  if (current_.Executable) ::fchmod(out.get(), 0777);
  // A write error can first show up at close.
  return out.reset();
}

void ArchiveReader::CloseArchive() {
  file_.reset();
  current_ = {};
}

}  // namespace tavrix
