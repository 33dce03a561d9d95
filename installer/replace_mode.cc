#include <fcntl.h>

#include <algorithm>
#include <array>

#include "archive/reader.h"
#include "installer/console_out.h"
#include "installer/data_layout.h"
#include "installer/entry_report.h"
#include "installer/install_steps.h"
#include "installer/modes.h"
#include "support/fd.h"
#include "support/files.h"

namespace tavrix {

namespace {

constexpr std::string_view kPromptsFile = "prompts.dat";
constexpr std::array<std::string_view, 9> kReplaceTargets{
    "txd", "tvtool", "tavrix", "linemon", "tvconv", "ftnsync", "pktsync", "tvcomp", "tvedit"};
constexpr std::string_view kMsgNoDataDirectory =
    "Data directory not found; prompts.dat not replaced";

// The installation's data directory as its own tavrix.dat records it, or "" when the file
// is absent or short, or names no existing directory.
std::string FindDataDirectory(const std::string& root) {
  namespace config = layout::config;
  // O_NONBLOCK: a FIFO at the name reads as an empty file instead of stalling the open.
  UniqueFd file(
      ::open((root + std::string(config::kFileName)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return {};
  char head[config::kReplaceReadSize];
  if (ReadFull(file.get(), head, sizeof head) != static_cast<ssize_t>(sizeof head)) return {};
  std::size_t length = static_cast<unsigned char>(head[config::kDataDir]);
  if (length > layout::kPathCapacity) return {};
  std::string directory(head + config::kDataDir + 1, length);
  return DirectoryExists(directory) ? directory : std::string();
}

}  // namespace

int ReplaceMode(const std::string& directoryArg) {
  // An empty argument names no installation; it must not become the file system's root.
  std::string root = directoryArg.empty() ? std::string() : NormalizeDirectory(directoryArg);
  PrintLine();
  PrintLine("Searching \"" + root + "\" for files to replace...");
  PrintLine();
  if (root.empty() || !DirectoryExists(root)) {
    PrintLine("Directory does not exist");
    return 1;
  }
  std::string dataDirectory = FindDataDirectory(root);

  // A damaged package must not leave a live installation half old and half new.
  if (auto failure = CheckPackage(kMsgUnableToOpenArchive)) {
    PrintLine(*failure);
    return 1;
  }
  ArchiveReader reader;
  // A live installation: each new program is on disk before it takes the old one's name.
  reader.SetFlush(true);
  if (!reader.OpenArchive(kArchiveBaseName, tvx::kAllGroups)) {
    PrintLine(kMsgUnableToOpenArchive);
    return 1;
  }
  bool failed = false;
  bool lastFailed = false;
  while (reader.FindNextEntry()) {
    lastFailed = false;
    const std::string& name = reader.CurrentEntry().FileName;
    std::string target;
    if (name == kPromptsFile) {
      if (dataDirectory.empty()) {
        PrintLine(kMsgNoDataDirectory);
        failed = true;
        reader.SkipEntry();
        continue;
      }
      target = dataDirectory;
    } else if (std::find(kReplaceTargets.begin(), kReplaceTargets.end(), name) !=
               kReplaceTargets.end()) {
      target = root;
    } else {
      reader.SkipEntry();
      continue;
    }
    lastFailed = !ExtractAndReport(reader, "Replacing: ", target);
    failed |= lastFailed;
  }
  failed |= ReportDamage(reader, lastFailed);
  reader.CloseArchive();
  PrintLine();
  PrintLine("Operations complete");
  PrintLine();
  return failed ? 1 : 0;
}

}  // namespace tavrix
