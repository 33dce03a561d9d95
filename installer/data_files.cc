#include "installer/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "installer/data_layout.h"
#include "support/coding.h"
#include "support/fd.h"
#include "support/replace_file.h"

namespace tavrix {

namespace {

namespace config = layout::config;

// The name field ends well before the directory field, so a length byte of up to 255 stays
// within its record.
static_assert(layout::fbases::kName + 1 + 255 <= layout::fbases::kDirectory);

// Reads the whole of a data file. The name is not followed: a symbolic link there, or anything
// else than a regular file, is refused before it is opened, and checked again on the open
// descriptor (O_NONBLOCK keeps a FIFO put there in between from stalling the open). Opening
// for writing too makes a file that the process may not write count as one it cannot update.
// Each step answers 0, the errno value of what failed, or kNoReason.
constexpr int kNoReason = -1;  // a failure that the system did not give (a file cut short)

int NotRegular(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;  // what an open that does not follow links says
  return S_ISDIR(st.st_mode) ? EISDIR : kNoReason;
}

int ReadDataFile(const std::string& path, std::string& bytes) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return NotRegular(st);
  UniqueFd file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid() || ::fstat(file.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return NotRegular(st);
  bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
  errno = 0;
  if (ReadFull(file.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    return 0;
  }
  return errno != 0 ? errno : kNoReason;
}

// The patched bytes become a new file that takes the old one's name, mode and owner.
int WriteDataFile(const std::string& path, const std::string& bytes) {
  return ReplaceFileContents(path, bytes);
}

int PatchConfig(const std::string& path, const InstallPaths& p, bool utf8Terminal) {
  std::string bytes;
  if (const int error = ReadDataFile(path, bytes)) return error;
  if (bytes.size() < config::kRecordSize) return kNoReason;
  // Records after the first, if any, are carried over as they are.
  PutShortString(bytes, config::kDataVersion, config::kDataVersionCapacity,
                 config::kDataVersionText);
  bytes.replace(config::kZeroedInt, 4, 4, '\0');
  for (const InstallDirectory& directory : kInstallDirectories) {
    for (std::size_t offset : directory.RecordedAt) {
      if (offset != 0) PutShortString(bytes, offset, layout::kPathCapacity, p.*directory.Field);
    }
  }
  bytes[config::kUtf8Terminal] = utf8Terminal ? 1 : 0;
  return WriteDataFile(path, bytes);
}

// Patches every whole record of a base list; a partial last record is carried over as it is.
// A list without a whole record has nothing to patch and is left alone.
template <typename Patch>
int PatchRecords(const std::string& path, std::size_t recordSize, Patch patch) {
  std::string bytes;
  if (const int error = ReadDataFile(path, bytes)) return error;
  const std::size_t records = bytes.size() / recordSize;
  if (records == 0) return 0;
  for (std::size_t i = 0; i < records; ++i) patch(bytes, i * recordSize);
  return WriteDataFile(path, bytes);
}

// Where a file base of this name keeps its files.
std::string FileBaseDirectory(const InstallPaths& p, const std::string& name) {
  return PathBelow(p.SystemDir, below::kFileBases) + name + "/";
}

}  // namespace

std::vector<std::string> UpdateDataFiles(const InstallPaths& p, bool utf8Terminal,
                                         std::vector<int>* reasons) {
  std::vector<std::string> failed;
  auto note = [&](const std::string& path, int error) {
    if (error == 0) return;
    failed.push_back(path);
    if (reasons != nullptr) reasons->push_back(error == kNoReason ? 0 : error);
  };
  if (reasons != nullptr) reasons->clear();
  std::string configPath = p.SystemDir + std::string(config::kFileName);
  note(configPath, PatchConfig(configPath, p, utf8Terminal));

  std::string mbasesPath = p.DataDir + std::string(layout::mbases::kFileName);
  note(mbasesPath, PatchRecords(mbasesPath, layout::mbases::kRecordSize,
                                [&](std::string& bytes, std::size_t base) {
                                  PutShortString(bytes, base + layout::mbases::kDirectory,
                                                 layout::kPathCapacity, p.MsgBaseDir);
                                }));

  std::string fbasesPath = p.DataDir + std::string(layout::fbases::kFileName);
  note(fbasesPath, PatchRecords(fbasesPath, layout::fbases::kRecordSize,
                                [&](std::string& bytes, std::size_t base) {
                                  std::string directory = FileBaseDirectory(
                                      p, GetShortString(bytes, base + layout::fbases::kName));
                                  PutShortString(bytes, base + layout::fbases::kDirectory,
                                                 layout::kPathCapacity, directory);
                                }));
  return failed;
}

std::vector<std::string> FileBaseDirectories(const InstallPaths& p) {
  std::vector<std::string> directories;
  std::string bytes;
  if (ReadDataFile(p.DataDir + std::string(layout::fbases::kFileName), bytes) != 0) {
    return directories;
  }
  const std::size_t records = bytes.size() / layout::fbases::kRecordSize;
  for (std::size_t i = 0; i < records; ++i) {
    const std::string name =
        GetShortString(bytes, i * layout::fbases::kRecordSize + layout::fbases::kName);
    // A name that is no single level would lead the directory out of files/.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      continue;
    }
    std::string directory = FileBaseDirectory(p, name);
    // The field keeps only the start of a longer one, which is no directory of this base.
    if (directory.size() > layout::kPathCapacity) continue;
    directories.push_back(std::move(directory));
  }
  return directories;
}

std::optional<std::string> RecordedDataDirectory(const std::string& systemDir) {
  // O_NONBLOCK: a FIFO at the name reads as an empty file instead of stalling the open.
  UniqueFd file(::open((systemDir + std::string(config::kFileName)).c_str(),
                       O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  std::string head(config::kReplaceReadSize, '\0');
  if (ReadFull(file.get(), head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
    return std::nullopt;
  }
  if (static_cast<unsigned char>(head[config::kDataDir]) > layout::kPathCapacity) {
    return std::nullopt;
  }
  return GetShortString(head, config::kDataDir);
}

}  // namespace tavrix
