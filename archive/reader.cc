#include "archive/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    if (known.Name == group) {
      known.Headers.push_back(header);
      known.Sizes.push_back(size);
      known.Names.emplace_back(name);
      return;
    }
  }
  groups_.push_back({std::string(group), {header}, {size}, {std::string(name)}});
}

std::vector<std::int64_t> ArchiveMap::HeadersNamed(
    const std::function<bool(std::string_view name)>& wanted) const {
  std::vector<std::int64_t> headers;
  for (const Group& group : groups_) {
    for (std::size_t i = 0; i < group.Names.size(); ++i) {
      if (wanted(group.Names[i])) headers.push_back(group.Headers[i]);
    }
  }
  std::sort(headers.begin(), headers.end());
  return headers;
}

std::vector<std::int64_t> ArchiveMap::SizesOf(std::string_view group) const {
  for (const Group& known : groups_) {
    if (known.Name == group) return known.Sizes;
  }
  return {};
}

const std::vector<std::int64_t>* ArchiveMap::HeadersOf(std::string_view group) const {
  for (const Group& known : groups_) {
    if (known.Name == group) return &known.Headers;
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
      entryEnd_ = position_;
      return false;
    }
    DecodedEntry decoded;
    if (got == static_cast<ssize_t>(sizeof header)) {
      position_ += got;
      decoded = DecodeEntryHeader(header);
    }
    if (got != static_cast<ssize_t>(sizeof header) || decoded.Fault != EntryFault::kNone) {
      damaged_ = true;
      current_ = {};
      return false;
    }
    current_ = std::move(decoded.Entry);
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
  if (got != static_cast<ssize_t>(sizeof header) || decoded.Fault != EntryFault::kNone ||
      (searchGroup_ != tvx::kAllGroups && decoded.Entry.GroupName != searchGroup_)) {
    damaged_ = true;
    current_ = {};
    return false;
  }
  position_ += got;
  current_ = std::move(decoded.Entry);
  entryEnd_ = position_ + current_.FileSize;
  return true;
}

void ArchiveReader::SkipEntry() {
  if (!IsOpen() || damaged_) return;
  Advance(RestOfData().Size);
}

ArchiveReader::DataRange ArchiveReader::RestOfData() const {
  return {file_.get(), position_, std::max<std::int64_t>(entryEnd_ - position_, 0)};
}

std::span<const char> ArchiveReader::ReadData(std::size_t size) {
  if (!IsOpen() || damaged_) return {};
  const auto rest = static_cast<std::size_t>(RestOfData().Size);
  size = std::min({size, rest, kBlockSize});
  // A read that takes the rest of the data brings the header after it along, which the next
  // search then finds here: for an entry of a block or less, one read instead of two.
  const std::size_t asked = size == rest ? size + tvx::kEntryHeaderSize : size;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  const ssize_t got = ReadAt(buffer_.get(), asked);
  if (got < static_cast<ssize_t>(size)) {  // the archive ends inside the data
    if (got > 0) position_ += got;
    damaged_ = true;
    return {buffer_.get(), got > 0 ? static_cast<std::size_t>(got) : 0};
  }
  position_ += static_cast<std::int64_t>(size);
  if (got == static_cast<ssize_t>(size + tvx::kEntryHeaderSize)) {
    std::memcpy(nextHeader_, buffer_.get() + size, tvx::kEntryHeaderSize);
    nextHeaderAt_ = position_;
  }
  return {buffer_.get(), size};
}

void ArchiveReader::DataRead(std::int64_t count) {
  position_ += count;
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

ssize_t ArchiveReader::ReadAt(void* buffer, std::size_t size) {
  return PreadFull(file_.get(), buffer, size, static_cast<off_t>(position_));
}

void ArchiveReader::CloseArchive() {
  file_.reset();
  nextHeaderAt_ = -1;
  making_ = nullptr;
  mapped_ = nullptr;
  current_ = {};
}

}  // namespace tavrix
