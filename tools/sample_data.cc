// tvx_sample_data DIR: writes the binary data files of the bundled sample package
// (tavrix.dat, mbases.dat, fbases.dat) into DIR. The directory fields hold placeholders
// that an installation replaces; every other byte is filler that is never zero, so a test
// can see that an installation keeps the bytes it does not own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "installer/data_layout.h"
#include "support/coding.h"
#include "support/replace_file.h"
#include "support/strings.h"

namespace tavrix {
namespace {

namespace config = layout::config;
namespace mbases = layout::mbases;
namespace fbases = layout::fbases;

// Record bytes that vary with the offset and the record, all in 0xA0-0xDF.
std::string FilledRecord(std::size_t size, std::size_t seed) {
  std::string record(size, '\0');
  for (std::size_t i = 0; i < size; ++i) record[i] = static_cast<char>(0xA0 + (i + seed) % 0x40);
  return record;
}

std::string ConfigFile() {
  std::string record = FilledRecord(config::kRecordSize, 0);
  PutShortString(record, config::kDataVersion, config::kDataVersionCapacity, "0.00 A00");
  const struct {
    std::size_t offset;
    std::string_view text;
  } directories[] = {
      {config::kSystemDir, "/placeholder/"},
      {config::kDataDir, "/placeholder/data/"},
      {config::kLogsDir, "/placeholder/logs/"},
      {config::kMsgBaseDir, "/placeholder/msgs/"},
      {config::kThemeDir, "/placeholder/themes/"},
      {config::kSemaphoreDir, "/placeholder/semaphore/"},
      {config::kEchomailInDir, "/placeholder/echomail/in/"},
      {config::kEchomailUnsecureDir, "/placeholder/echomail/in/unsecure/"},
      {config::kEchomailOutDir, "/placeholder/echomail/out/primary/"},
      {config::kLocalQwkDir, "/placeholder/localqwk/"},
      {config::kLocalQwkDir2, "/placeholder/localqwk/"},
  };
  for (const auto& field : directories) {
    PutShortString(record, field.offset, layout::kPathCapacity, field.text);
  }
  return record;
}

std::string MessageBasesFile() {
  constexpr std::size_t kBases = 4;
  std::string file;
  for (std::size_t i = 0; i < kBases; ++i) {
    std::string record = FilledRecord(mbases::kRecordSize, i * 17 + 1);
    PutShortString(record, mbases::kDirectory, layout::kPathCapacity, "/placeholder/msgs/");
    file += record;
  }
  return file;
}

std::string FileBasesFile() {
  constexpr std::string_view kNames[] = {"uploads", "utils", "docs"};
  std::string file;
  std::size_t seed = 2;
  for (std::string_view name : kNames) {
    std::string record = FilledRecord(fbases::kRecordSize, seed);
    seed += 17;
    // The name field takes any short string.
    PutShortString(record, fbases::kName, kShortStringMax, name);
    PutShortString(record, fbases::kDirectory, layout::kPathCapacity,
                   "/placeholder/files/" + std::string(name) + "/");
    file += record;
  }
  return file;
}

bool Write(const std::string& path, const std::string& bytes) {
  const int error = ReplaceFileContents(path, bytes);
  if (error == 0) return true;
  std::fprintf(stderr, "tvx_sample_data: cannot write %s: %s\n", path.c_str(),
               std::strerror(error));
  return false;
}

}  // namespace
}  // namespace tavrix

int main(int argc, char** argv) {
  using namespace tavrix;
  if (argc != 2) {
    std::fputs("usage: tvx_sample_data DIR\n", stderr);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok = Write(dir + std::string(layout::config::kFileName), ConfigFile()) &&
                  Write(dir + std::string(layout::mbases::kFileName), MessageBasesFile()) &&
                  Write(dir + std::string(layout::fbases::kFileName), FileBasesFile());
  return ok ? 0 : 1;
}
