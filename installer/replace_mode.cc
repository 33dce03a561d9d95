#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "archive/entry_writer.h"
#include "archive/reader.h"
#include "installer/console_out.h"
#include "installer/data_files.h"
#include "installer/ending_signals.h"
#include "installer/entry_report.h"
#include "installer/install_steps.h"
#include "installer/modes.h"
#include "support/directory_lock.h"
#include "support/fd.h"
#include "support/files.h"
#include "support/files_space.h"
#include "support/replace_file.h"
#include "support/replace_file_set.h"
#include "support/stop_signal.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::string_view kPromptsFile = "prompts.dat";
constexpr std::array<std::string_view, 9> kReplaceTargets{
    "txd", "tvtool", "tavrix", "linemon", "tvconv", "ftnsync", "pktsync", "tvcomp", "tvedit"};
constexpr std::string_view kMsgNoDataDirectory =
    "Data directory not found; prompts.dat not replaced";
constexpr std::string_view kMsgNothingReplaced =
    "Nothing was replaced: the installation is as it was";
constexpr std::string_view kMsgLeftover = "Removed leftover file: ";
constexpr std::string_view kMsgUnableToReplace = "Unable to replace ";
constexpr int kShownPathWidth = 62;

// The installation's data directory as its own tavrix.dat records it, or "" when the file
// is absent or short, or names no existing directory.
std::string FindDataDirectory(const std::string& root) {
  const std::optional<std::string> directory = RecordedDataDirectory(root);
  return directory && DirectoryExists(*directory) ? *directory : std::string();
}

bool IsProgram(std::string_view name) {
  return std::find(kReplaceTargets.begin(), kReplaceTargets.end(), name) != kReplaceTargets.end();
}

// The directory an entry goes to: "" for an entry that is not replaced. prompts.dat goes to the
// data directory, which may be unknown ("" as well: the caller tells the two apart).
std::string TargetOf(std::string_view name, const std::string& root, const std::string& data) {
  if (name == kPromptsFile) return data;
  if (IsProgram(name)) return root;
  return {};
}

// Only these entries are read again after the structure check: a package of thousands of
// files costs no walk over all of their headers.
std::vector<std::int64_t> ReplacedEntries(const ArchiveMap& map) {
  return map.HeadersNamed(
      [](std::string_view name) { return name == kPromptsFile || IsProgram(name); });
}

struct Plan {
  SpaceNeeds space;
  bool hasPrompts = false;
};

// What will be written where, from the headers of the entries to replace.
Plan MakePlan(const ArchiveMap& map, const std::string& root, const std::string& data) {
  Plan plan;
  ArchiveReader reader;
  if (!reader.OpenEntries(kArchiveBaseName, map, ReplacedEntries(map))) return plan;
  while (reader.FindNextEntry()) {
    const EntryHeader& entry = reader.CurrentEntry();
    if (entry.FileName == kPromptsFile) plan.hasPrompts = true;
    const std::string target = TargetOf(entry.FileName, root, data);
    if (!target.empty()) plan.space.Add(target, entry.FileSize);
    reader.SkipEntry();
  }
  return plan;
}

// Removes the hidden files that a killed run left beside the names it writes into directory.
void RemoveLeftovers(const std::string& directory, bool programs, bool prompts) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return;
  const int dirFd = fd.get();
  DIR* listing = ::fdopendir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    bool ours = prompts && IsHiddenNameOf(name, kPromptsFile);
    for (std::string_view program : kReplaceTargets) {
      ours |= programs && IsHiddenNameOf(name, program);
    }
    // A file of a process that still runs is its file in progress (an extract or an
    // installation into the same directory), not a leftover.
    if (ours && !ProcessRuns(HiddenNameProcess(name))) found.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) {
    struct stat st;
    // Never a directory, and a link is removed, not followed.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
      continue;
    }
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
      PrintLine(std::string(kMsgLeftover) + directory + name);
    }
  }
}

void PrintEnding() {
  PrintLine();
  PrintLine("Operations complete");
  PrintLine();
}

// Nothing was replaced: the line, the usual ending, and exit code 1, or the end that a signal
// that arrived meanwhile asks for.
int NothingReplaced(ReplacementSet& staged) {
  staged.Abandon();
  PrintErrorLine(kMsgNothingReplaced);
  PrintEnding();
  if (const int sig = StopSignal()) EndBySignal(sig);
  return 1;
}

// A failure before anything was staged: the line that says so, and exit code 1.
int NothingStaged() {
  PrintErrorLine(kMsgNothingReplaced);
  return 1;
}

}  // namespace

int ReplaceMode(const std::string& directoryArg) {
  // An empty argument names no installation; it must not become the file system's root.
  std::string root = directoryArg.empty() ? std::string() : NormalizeDirectory(directoryArg);
  PrintLine();
  PrintLine("Searching \"" + root + "\" for files to replace...");
  PrintLine();
  if (root.empty() || !DirectoryExists(root)) {
    struct stat st;
    const int error = root.empty() ? ENOENT : ::stat(root.c_str(), &st) != 0 ? errno : ENOTDIR;
    PrintErrorLine("Directory does not exist");
    PrintReason(error);
    return NothingStaged();
  }
  // Two runs on one installation would write over each other's files.
  DirectoryLock lock;
  if (auto refusal = LockInstallation(root, lock)) {
    PrintErrorLine(*refusal);
    return NothingStaged();
  }
  // From here a signal is acted on where the installation is whole: before the commit pass
  // (staged files removed) or after it.
  DeferredEndingSignals signals;
  std::string dataDirectory = FindDataDirectory(root);

  // A damaged package must not leave a live installation half old and half new.
  ArchiveMap map;
  if (auto failure = CheckPackage(kMsgUnableToOpenArchive, &map)) {
    ReportPackageFailure(*failure);
    return NothingStaged();
  }
  RemoveLeftovers(root, true, dataDirectory == root);
  if (!dataDirectory.empty() && dataDirectory != root) RemoveLeftovers(dataDirectory, false, true);

  ReplacementSet staged;
  Plan plan = MakePlan(map, root, dataDirectory);
  // New programs with an old prompts.dat would not work together.
  if (plan.hasPrompts && dataDirectory.empty()) {
    PrintErrorLine(kMsgNoDataDirectory);
    return NothingReplaced(staged);
  }
  if (auto shortage = plan.space.Check()) {
    PrintErrorLine(ShortageMessage(*shortage));
    return NothingStaged();
  }

  ArchiveReader reader;
  EntryWriter writer;
  // A live installation: each new program is on disk before it takes the old one's name.
  writer.SetFlush(true);
  if (!reader.OpenEntries(kArchiveBaseName, map, ReplacedEntries(map))) {
    PrintUnopenableArchive(kMsgUnableToOpenArchive);
    return NothingStaged();
  }
  while (reader.FindNextEntry()) {
    if (StopSignal() != 0) return NothingReplaced(staged);
    const std::string target = TargetOf(reader.CurrentEntry().FileName, root, dataDirectory);
    if (target.empty()) {
      reader.SkipEntry();
      continue;
    }
    PrintText("Replacing: " +
              ShortenPath(target + reader.CurrentEntry().FileName, kShownPathWidth, ' '));
    StagedFile file;
    if (const EntryResult result = writer.Stage(reader, target, file);
        result.Outcome != EntryOutcome::kDone) {
      if (result.Outcome == EntryOutcome::kStopped) {
        PrintLine();
      } else {
        ReportEntryFailure(result);
      }
      return NothingReplaced(staged);
    }
    PrintLine("OK");
    staged.Add(std::move(file));
  }
  if (reader.Damaged()) {
    PrintErrorLine(kMsgDamagedArchive);
    return NothingReplaced(staged);
  }
  reader.CloseArchive();
  if (StopSignal() != 0) return NothingReplaced(staged);
  // The commit pass: a signal waits until every name has its new file or its old one back.
  if (const int error = staged.Commit()) {
    PrintErrorLine(std::string(kMsgUnableToReplace) + staged.FailedPath());
    PrintReason(error);
    return NothingReplaced(staged);
  }
  PrintEnding();
  if (const int sig = StopSignal()) EndBySignal(sig);
  return 0;
}

}  // namespace tavrix
