#include "installer/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "installer/data_layout.h"
#include "support/fd.h"

namespace tavrix {

namespace {

namespace config = layout::config;

// Writes the length byte and the text's characters only: the rest of the field keeps what
// the file held, as the package's own programs expect.
void PutShortString(std::string& record, std::size_t offset, std::size_t capacity,
                    std::string_view text) {
  std::size_t length = std::min(text.size(), capacity);
  record[offset] = static_cast<char>(length);
  record.replace(offset + 1, length, text.substr(0, length));
}

// The name field ends well before the directory field, so a length byte of up to 255 stays
// within its record.
static_assert(layout::fbases::kName + 1 + 255 <= layout::fbases::kDirectory);
std::string GetShortString(const std::string& bytes, std::size_t offset) {
  std::size_t length = static_cast<unsigned char>(bytes[offset]);
  return bytes.substr(offset + 1, length);
}

bool PatchConfig(const std::string& path, const InstallPaths& p, bool utf8Terminal) {
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!file.valid()) return false;
  std::string record(config::kRecordSize, '\0');
  if (ReadFull(file.get(), record.data(), record.size()) !=
      static_cast<ssize_t>(config::kRecordSize)) {
    return false;
  }
  PutShortString(record, config::kDataVersion, config::kDataVersionCapacity,
                 config::kDataVersionText);
  record.replace(config::kZeroedInt, 4, 4, '\0');
  const std::pair<std::size_t, const std::string*> fields[] = {
      {config::kSystemDir, &p.SystemDir},
      {config::kDataDir, &p.DataDir},
      {config::kLogsDir, &p.LogsDir},
      {config::kMsgBaseDir, &p.MsgBaseDir},
      {config::kThemeDir, &p.ThemeDir},
      {config::kSemaphoreDir, &p.SemaphoreDir},
      {config::kEchomailInDir, &p.EchomailInDir},
      {config::kEchomailUnsecureDir, &p.EchomailUnsecureDir},
      {config::kEchomailOutDir, &p.EchomailOutDir},
      {config::kLocalQwkDir, &p.LocalQwkDir},
      {config::kLocalQwkDir2, &p.LocalQwkDir},
  };
  for (const auto& [offset, value] : fields) {
    PutShortString(record, offset, layout::kPathCapacity, *value);
  }
  record[config::kUtf8Terminal] = utf8Terminal ? 1 : 0;
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return false;
  if (!WriteAll(file.get(), record.data(), record.size())) return false;
  return file.reset();
}

// Patches every whole record of a base list in memory and writes them back in one piece; a partial
// last record is left as it is. An empty list is valid and stays empty.
template <typename Patch>
bool PatchRecords(const std::string& path, std::size_t recordSize, Patch patch) {
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!file.valid()) return false;
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return false;
  std::size_t records = static_cast<std::size_t>(st.st_size) / recordSize;
  if (records == 0) return true;
  std::string bytes(records * recordSize, '\0');
  if (ReadFull(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  for (std::size_t i = 0; i < records; ++i) patch(bytes, i * recordSize);
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return false;
  if (!WriteAll(file.get(), bytes.data(), bytes.size())) return false;
  return file.reset();
}

}  // namespace

std::vector<std::string> UpdateDataFiles(const InstallPaths& p, bool utf8Terminal) {
  std::vector<std::string> failed;
  std::string configPath = p.SystemDir + std::string(config::kFileName);
  if (!PatchConfig(configPath, p, utf8Terminal)) failed.push_back(configPath);

  std::string mbasesPath = p.DataDir + std::string(layout::mbases::kFileName);
  if (!PatchRecords(mbasesPath, layout::mbases::kRecordSize,
                    [&](std::string& bytes, std::size_t base) {
                      PutShortString(bytes, base + layout::mbases::kDirectory,
                                     layout::kPathCapacity, p.MsgBaseDir);
                    })) {
    failed.push_back(mbasesPath);
  }

  std::string fbasesPath = p.DataDir + std::string(layout::fbases::kFileName);
  if (!PatchRecords(
          fbasesPath, layout::fbases::kRecordSize, [&](std::string& bytes, std::size_t base) {
            std::string directory =
                p.SystemDir + "files/" + GetShortString(bytes, base + layout::fbases::kName) + "/";
            PutShortString(bytes, base + layout::fbases::kDirectory, layout::kPathCapacity,
                           directory);
          })) {
    failed.push_back(fbasesPath);
  }
  return failed;
}

}  // namespace tavrix
