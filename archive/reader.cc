#include "archive/reader.h"

#include "support/stop_signal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tavrix {

void ArchiveMap::Clear() {
  complete_ = false;
  file_ = {};
  groups_.clear();
}

void ArchiveMap::Add(std::string_view group, std::int64_t header, std::int64_t size,
                     std::string_view name) {
  for (Group& known : groups_) {
    if (known.name == group) {
      known.headers.push_back(header);
      known.sizes.push_back(size);
      known.names.emplace_back(name);
      return;
    }
  }
  groups_.push_back({std::string(group), {header}, {size}, {std::string(name)}});
}

std::vector<std::int64_t> ArchiveMap::HeadersNamed(
    const std::function<bool(std::string_view name)>& wanted) const {
  std::vector<std::int64_t> headers;
  for (const Group& group : groups_) {
    for (std::size_t i = 0; i < group.names.size(); ++i) {
      if (wanted(group.names[i])) headers.push_back(group.headers[i]);
    }
  }
  std::sort(headers.begin(), headers.end());
  return headers;
}

std::vector<std::int64_t> ArchiveMap::SizesOf(std::string_view group) const {
  for (const Group& known : groups_) {
    if (known.name == group) return known.sizes;
  }
  return {};
}

const std::vector<std::int64_t>* ArchiveMap::HeadersOf(std::string_view group) const {
  for (const Group& known : groups_) {
    if (known.name == group) return &known.headers;
  }
  static const std::vector<std::int64_t> kNone;
  return &kNone;
}

bool ArchiveMap::Describes(const struct stat& st) const {
  // Any write to the file moves its change time, which no one can set back.
  return complete_ && st.st_dev == file_.st_dev && st.st_ino == file_.st_ino &&
         st.st_size == file_.st_size && st.st_mtim.tv_sec == file_.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec == file_.st_mtim.tv_nsec && st.st_ctim.tv_sec == file_.st_ctim.tv_sec &&
         st.st_ctim.tv_nsec == file_.st_ctim.tv_nsec;
}

bool ArchiveReader::OpenArchive(std::string_view baseName, std::string_view group,
                                const ArchiveMap* map) {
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
  fileStat_ = st;
  nextHeaderAt_ = -1;
  copyRange_ = true;
  splice_ = true;
  position_ = tvx::kHeaderSize;
  entryEnd_ = position_;
  // A walk of every entry reads every header anyway.
  if (map != nullptr && searchGroup_ != tvx::kAllGroups && map->Describes(st)) {
    mapped_ = map->HeadersOf(searchGroup_);
    next_ = 0;
  }
  return true;
}

bool ArchiveReader::OpenEntries(std::string_view baseName, const ArchiveMap& map,
                                std::vector<std::int64_t> headers) {
  if (!OpenArchive(baseName, tvx::kAllGroups)) return false;
  if (!map.Describes(fileStat_)) {
    CloseArchive();
    return false;
  }
  chosen_ = std::move(headers);
  mapped_ = &chosen_;
  next_ = 0;
  return true;
}

void ArchiveReader::MapWalk(ArchiveMap& map) {
  map.Clear();
  if (!IsOpen() || searchGroup_ != tvx::kAllGroups) return;
  map.file_ = fileStat_;
  making_ = &map;
}

bool ArchiveReader::FindNextEntry() {
  if (!IsOpen() || damaged_) return false;
  // A map is followed, and made, only while the walk keeps step with the entries: after one that
  // was not wholly extracted or skipped, the walk goes on from where it stands, header by header,
  // as it would without a map, and the map it makes stays incomplete.
  if (position_ != entryEnd_) {
    mapped_ = nullptr;
    making_ = nullptr;
  }
  if (mapped_ != nullptr) return FindMappedEntry();
  for (;;) {
    const std::int64_t at = position_;
    unsigned char header[tvx::kEntryHeaderSize];
    const ssize_t got = ReadHeader(header);
    if (got == 0) {  // the end of the file at an entry boundary: the archive is complete
      if (making_ != nullptr) making_->complete_ = true;
      making_ = nullptr;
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
    if (making_ != nullptr) {
      making_->Add(current_.GroupName, at, current_.FileSize, current_.FileName);
    }
    if (searchGroup_ == tvx::kAllGroups || current_.GroupName == searchGroup_) {
      entryEnd_ = position_ + current_.FileSize;
      return true;
    }
    if (!Advance(current_.FileSize)) {
      current_ = {};
      return false;
    }
  }
}

bool ArchiveReader::FindMappedEntry() {
  if (next_ == mapped_->size()) {  // past the group's last entry, and the file is sound
    current_ = {};
    return false;
  }
  position_ = (*mapped_)[next_++];
  unsigned char header[tvx::kEntryHeaderSize];
  const ssize_t got = ReadHeader(header);
  DecodedEntry decoded;
  if (got == static_cast<ssize_t>(sizeof header)) decoded = DecodeEntryHeader(header);
  // Anything but a header of the group where the map has one: the file changed under the walk.
  if (got != static_cast<ssize_t>(sizeof header) || decoded.fault != EntryFault::kNone ||
      (searchGroup_ != tvx::kAllGroups && decoded.entry.GroupName != searchGroup_)) {
    damaged_ = true;
    current_ = {};
    return false;
  }
  position_ += got;
  current_ = std::move(decoded.entry);
  entryEnd_ = position_ + current_.FileSize;
  return true;
}

void ArchiveReader::SkipEntry() {
  if (!IsOpen() || damaged_) return;
  if (Advance(current_.FileSize)) current_.FileSize = 0;
}

bool ArchiveReader::Advance(std::int64_t count) {
  // Every read names its offset, so passing over data costs no system call; the size learnt
  // at open tells data that reaches past the end of the file.
  if (count > fileStat_.st_size - position_) {
    damaged_ = true;
    return false;
  }
  position_ += count;
  return true;
}

ssize_t ArchiveReader::ReadHeader(unsigned char* header) {
  if (nextHeaderAt_ == position_) {
    std::memcpy(header, nextHeader_, tvx::kEntryHeaderSize);
    return tvx::kEntryHeaderSize;
  }
  return ReadAt(header, tvx::kEntryHeaderSize);
}

bool ArchiveReader::WriteSmallData(int target) {
  // One read brings the data and the header after it, which the next search then finds here;
  // one write takes the data. For files of a block or less that is two calls fewer than a
  // header read and a copy in the kernel.
  if (StopNow()) return false;
  const auto size = static_cast<std::size_t>(current_.FileSize);
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  const ssize_t got = ReadAt(buffer_.get(), size + tvx::kEntryHeaderSize);
  if (got < static_cast<ssize_t>(size)) {  // the archive ends inside the data
    if (got > 0) position_ += got;
    damaged_ = true;
    return false;
  }
  position_ += static_cast<std::int64_t>(size);
  if (got == static_cast<ssize_t>(size + tvx::kEntryHeaderSize)) {
    std::memcpy(nextHeader_, buffer_.get() + size, tvx::kEntryHeaderSize);
    nextHeaderAt_ = position_;
  }
  errno = 0;  // a write that takes nothing leaves no reason of its own
  if (!WriteAll(target, buffer_.get(), size)) {
    writeError_ = errno != 0 ? errno : EIO;
    return false;
  }
  current_.FileSize = 0;
  return true;
}

ssize_t ArchiveReader::ReadAt(void* buffer, std::size_t size) {
  return PreadFull(file_.get(), buffer, size, static_cast<off_t>(position_));
}

std::int64_t ArchiveReader::CopyInKernel(int target, std::int64_t count) {
  if (count > static_cast<std::int64_t>(kBlockSize) && SplicePipeReady()) {
    return SpliceThroughPipe(target, count);
  }
  std::int64_t done = 0;
  while (copyRange_ && done < count) {
    loff_t from = position_;
    const ssize_t n = ::copy_file_range(file_.get(), &from, target, nullptr,
                                        static_cast<std::size_t>(count - done), 0);
    if (n > 0) {
      done += n;
      position_ += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Not offered for this pair of files (another file system, an old kernel).
    if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL)) {
      copyRange_ = false;
    }
    break;
  }
  return done;
}

bool ArchiveReader::SplicePipeReady() {
  if (pipeRead_.valid() || !splice_) return splice_;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return splice_ = false;
  pipeRead_.reset(ends[0]);
  pipeWrite_.reset(ends[1]);
  // A piece that starts inside a page takes a pipe slot for every page it touches, one more
  // than it fills; a pipe too small for a whole piece would make the splice into it stop short.
  if (::fcntl(pipeWrite_.get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize)) <
      static_cast<int>(kPipeSize)) {
    DropPipe();
    return splice_ = false;
  }
  return true;
}

void ArchiveReader::DropPipe() {
  pipeRead_.reset();
  pipeWrite_.reset();
}

std::int64_t ArchiveReader::SpliceThroughPipe(int target, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count && !StopNow()) {
    loff_t from = position_;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::int64_t>(count - done, kSplicePiece));
    const ssize_t in = ::splice(file_.get(), &from, pipeWrite_.get(), nullptr, piece, 0);
    if (in < 0 && errno == EINTR) continue;
    if (in <= 0) {
      if (in < 0 && errno == EINVAL) splice_ = false;  // not offered for the archive's files
      return done;
    }
    // Only what reached the target counts: the read position stays behind the rest.
    std::size_t moved = 0;
    while (moved < static_cast<std::size_t>(in)) {
      const ssize_t out = ::splice(pipeRead_.get(), nullptr, target, nullptr,
                                   std::min(static_cast<std::size_t>(in) - moved, kWritePiece), 0);
      if (out < 0 && errno == EINTR) continue;
      if (out <= 0) {
        if (out < 0 && errno == EINVAL) splice_ = false;  // not offered for the target
        // The bytes still in the pipe are dropped with it.
        DropPipe();
        return done;
      }
      moved += static_cast<std::size_t>(out);
      done += out;
      position_ += out;
    }
  }
  return done;
}

bool ArchiveReader::ExtractEntry(std::string_view directory, StagedFile* staged) {
  createdLast_ = false;
  stopped_ = false;
  writeError_ = 0;
  if (!IsOpen() || damaged_ || !IsSafeEntryName(current_.FileName)) return false;
  const std::string target = std::string(directory) + current_.FileName;
  // One for the walk, so that the entries of a group share their directory's descriptor.
  if (!output_) output_.emplace();
  FileReplacement& out = *output_;
  if (!out.Begin(
          target,
          {.executable = current_.Executable, .flush = flush_, .hidden = staged != nullptr})) {
    writeError_ = out.Error();
    return false;
  }
  // The space for data of more than one block is set aside in one call: the file system then
  // writes into blocks it already holds instead of reserving every page as it arrives (the
  // 512 MiB entry: 0.15 s instead of 0.20 s; for entries of one block the extra call costs more
  // than it saves). Where that is not offered or the disk lacks the room, the writes meet the
  // shortage as they would without it.
  if (current_.FileSize > static_cast<std::int64_t>(kBlockSize)) {
    (void)::fallocate(out.Descriptor(), FALLOC_FL_KEEP_SIZE, 0, current_.FileSize);
  }
  // Any failure abandons the new file, so the target keeps what it held.
  const bool small = current_.FileSize <= static_cast<std::int64_t>(kBlockSize);
  if (!(small ? WriteSmallData(out.Descriptor()) : WriteData(out.Descriptor()))) {
    out.Abandon();
    return false;
  }
  if (staged != nullptr) {
    if (out.Stage(*staged)) return true;
    writeError_ = out.Error();
    return false;
  }
  if (!out.Commit()) {
    writeError_ = out.Error();
    return false;
  }
  createdLast_ = out.TookFreeName();
  return true;
}

bool ArchiveReader::StopNow() {
  RunSafePointWork();
  stopped_ = StopSignal() != 0;
  return stopped_;
}

bool ArchiveReader::WriteData(int target) {
  // The data travels in blocks: full ones while at least one remains, then a last block of
  // the rest, possibly empty. The kernel copies as much as it can in one go, without passing
  // the bytes through this process. Where it stops (end of the archive, a full disk, no
  // kernel copy here), the rest goes through the buffer block by block, beginning with the
  // rest of the block it stopped in: that tells a read that fell short from a write that fell
  // short, and leaves the read position after the failed block, as a transfer through the
  // buffer alone would.
  const std::int64_t copied = CopyInKernel(target, current_.FileSize);
  const auto blockSize = static_cast<std::int64_t>(kBlockSize);
  const std::int64_t blockStart = copied - copied % blockSize;          // in the target
  std::size_t written = static_cast<std::size_t>(copied - blockStart);  // of the current block
  current_.FileSize -= blockStart;
  for (bool last = false; !last;) {
    if (StopNow()) return false;
    last = current_.FileSize < blockSize;
    const std::size_t block = last ? static_cast<std::size_t>(current_.FileSize) : kBlockSize;
    const std::size_t rest = block - written;
    if (rest > 0 && !buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    const ssize_t got = ReadAt(buffer_.get(), rest);
    if (got > 0) position_ += got;
    if (got != static_cast<ssize_t>(rest)) {  // the archive ends inside the data
      damaged_ = true;
      return false;
    }
    errno = 0;
    if (!WriteAll(target, buffer_.get(), rest)) {
      writeError_ = errno != 0 ? errno : EIO;
      return false;
    }
    current_.FileSize -= static_cast<std::int64_t>(block);
    written = 0;
  }
  return true;
}

void ArchiveReader::CloseArchive() {
  file_.reset();
  nextHeaderAt_ = -1;
  making_ = nullptr;
  mapped_ = nullptr;
  DropPipe();
  output_.reset();
  current_ = {};
}

}  // namespace tavrix
