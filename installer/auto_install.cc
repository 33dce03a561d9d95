#include <cerrno>
#include <optional>

#include "installer/console_out.h"
#include "installer/ending_signals.h"
#include "installer/entry_report.h"
#include "installer/install_paths.h"
#include "installer/install_steps.h"
#include "installer/modes.h"
#include "installer/run_installation.h"
#include "support/directory_lock.h"
#include "support/files.h"
#include "support/stop_signal.h"
#include "support/strings.h"
#include "support/undo_log.h"

namespace tavrix {

namespace {

struct Overrides {
  std::optional<std::string> Msgs, Data, Theme;
  bool Overwrite = false;
};

// A refusal's line and, when there is one, the line that says what to do about it.
struct Refusal {
  std::string Message;
  std::string Advice;
};

constexpr std::string_view kOptionList = "Options: overwrite, msgs=DIR, data=DIR, theme=DIR";

struct Kind {
  std::string_view Key;
  std::optional<std::string> Overrides::*Field;
  std::string_view ExistsMessage;
};
constexpr Kind kKinds[] = {
    {"msgs", &Overrides::Msgs, "Msgs directory already exists: "},
    {"data", &Overrides::Data, "Data directory already exists: "},
    {"theme", &Overrides::Theme, "Theme directory already exists: "},
};

// The directory an option's value gives, as the data files will hold it.
std::string OptionDirectory(const std::string& value) {
  return StripControl(TrimChar(value, ' ').substr(0, kShortStringMax));
}

// Reads the options after the root. Every option is checked before any directory is looked at,
// so that a misspelt word is reported as such; then an existing directory is refused unless
// overwrite came before it. Returns the refusal, or nothing when every option was taken.
std::optional<Refusal> ReadOptions(const std::vector<std::string>& args, Overrides& out) {
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string value = args[i];
    const std::string key = LowerCaseText(TakeToken(value, '='));
    if (key == "overwrite") continue;
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
      if (key == k.Key) kind = &k;
    }
    // Anything else would be dropped without a word, and the run would install elsewhere
    // than the operator meant.
    if (kind == nullptr) return Refusal{"Unknown option: " + args[i], std::string(kOptionList)};
    // An empty directory would become the file system's root.
    if (OptionDirectory(value).empty()) {
      return Refusal{"No directory given for " + std::string(kind->Key) + "=",
                     "Write the directory after the \"=\", as " + std::string(kind->Key) + "=DIR"};
    }
  }
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string value = args[i];
    const std::string key = LowerCaseText(TakeToken(value, '='));
    if (key == "overwrite") {
      out.Overwrite = true;
      continue;
    }
    for (const Kind& kind : kKinds) {
      if (key != kind.Key) continue;
      std::string directory = AddSlash(OptionDirectory(value));
      if (!out.Overwrite && DirectoryExists(directory)) {
        return Refusal{std::string(kind.ExistsMessage) + directory,
                       "Put overwrite before " + std::string(kind.Key) +
                           "= to install into an existing directory"};
      }
      out.*kind.Field = directory;
    }
  }
  return std::nullopt;
}

InstallPaths PathsFor(const std::string& systemDir, const Overrides& o) {
  InstallPaths p = DefaultPaths(systemDir);
  p.MsgBaseDir = o.Msgs.value_or(p.MsgBaseDir);
  p.DataDir = o.Data.value_or(p.DataDir);
  p.ThemeDir = o.Theme.value_or(p.ThemeDir);
  return p;
}

bool Refused(const std::optional<Refusal>& refusal) {
  if (!refusal) return false;
  PrintErrorLine(refusal->Message);
  if (!refusal->Advice.empty()) PrintErrorLine(refusal->Advice);
  return true;
}

// Prints the message of a failed step and the system's reason; true when there was one.
bool Failed(const std::optional<std::string>& failure, int error = 0) {
  if (!failure) return false;
  PrintErrorLine(*failure);
  PrintReason(error);
  return true;
}

// Makes the root and the option directories absolute and checks that every directory the data
// files record fits their fields. Returns the message of a refusal.
std::optional<std::string> AbsolutePaths(const std::string& root, Overrides& o,
                                         InstallPaths& paths) {
  const std::optional<std::string> base = CurrentDirectory();
  if (!base) return std::string(kMsgNoCurrentDirectory);
  const std::string systemDir = AbsoluteDirectory(AddSlash(root), *base);
  for (std::optional<std::string>* directory : {&o.Msgs, &o.Data, &o.Theme}) {
    if (*directory) **directory = AbsoluteDirectory(**directory, *base);
  }
  paths = PathsFor(systemDir, o);
  if (auto refusal = CheckRecordedLengths(paths, "Install directory")) return refusal->Message;
  return std::nullopt;
}

// The first directory of the installation that is not there and cannot be made, with the
// system's reason, judged before the free space: a file system that takes no directory has
// no room to speak of.
std::optional<std::string> UncreatableDirectory(const InstallPaths& paths, int& error) {
  for (const std::string& directory : InstallDirectories(paths)) {
    if (DirectoryExists(directory)) {
      // One that overwrite lets the installation reuse must still take files.
      if (!OnKernelFileSystem(directory)) continue;
      error = EPERM;
      return "Unable to write into: " + directory;
    }
    if (const std::optional<int> reason = CreationError(directory)) {
      error = *reason;
      return std::string(kMsgUnableToCreate) + directory;
    }
  }
  return std::nullopt;
}

// The console's progress: a line for each group, and one before the data files.
class ConsoleProgress : public InstallProgress {
 public:
  void MakingDirectories() override {}
  void ExtractingGroup(std::size_t, const GroupStep& step) override {
    PrintLine("Extracting: " + std::string(step.ConsoleText));
  }
  void UpdatingDataFiles() override {
    PrintLine();
    PrintLine("Updating data files...");
  }
};

// Every data file that could not be updated, each with the system's reason; otherwise the
// failed step's message and reason, unless a signal stopped it (its own stop is no failure of
// the step to report).
void ReportFailure(const InstallFailure& failure) {
  for (std::size_t i = 0; i < failure.NotUpdated.size(); ++i) {
    PrintErrorLine(std::string(kMsgUnableToUpdate) + failure.NotUpdated[i]);
    PrintReason(failure.NotUpdatedReasons[i]);
  }
  if (failure.NotUpdated.empty() && StopSignal() == 0) Failed(failure.Message, failure.Reason);
}

}  // namespace

int AutoInstall(const std::vector<std::string>& args) {
  PrintLine();
  PrintLine("Tavrix automated installation");
  PrintLine();
  const std::string root = args.at(1).substr(0, kShortStringMax);
  // An empty root (an unset variable in a script) would install into the file system's root.
  if (root.find_first_not_of(" \t") == std::string::npos) {
    Refused(Refusal{"No install directory given",
                    "Give the directory to install into, as "
                    "install auto /opt/tavrix"});
    return 1;
  }

  Overrides overrides;
  if (Refused(ReadOptions(args, overrides))) return 1;
  if (!overrides.Overwrite && DirectoryExists(root)) {
    Refused(Refusal{"Install directory already exists: " + root,
                    "Add overwrite after it to install into an existing directory"});
    return 1;
  }
  InstallPaths paths;
  if (Failed(AbsolutePaths(root, overrides, paths))) return 1;
  // One writer per installation: an existing root is locked before anything else, a new one
  // as soon as it is made.
  DirectoryLock lock;
  if (DirectoryExists(paths.SystemDir) && Failed(LockInstallation(paths.SystemDir, lock))) {
    return 1;
  }
  PrintLine("Base directory: " + paths.SystemDir);
  PrintLine();
  int error = 0;
  if (auto uncreatable = UncreatableDirectory(paths, error)) {
    Failed(uncreatable, error);
    return 1;
  }
  // A damaged package is refused while nothing has been made yet.
  ArchiveMap map;
  if (auto failure = CheckPackage(kMsgUnableToFindArchive, &map)) {
    ReportPackageFailure(*failure);
    return 1;
  }
  // Nothing is made for an installation that cannot fit.
  if (Failed(CheckFreeSpace(paths, map))) return 1;

  // From the first directory on, a failure or a signal removes what the run made, so that the
  // same command succeeds once the cause is gone.
  DeferredEndingSignals signals;
  UndoLog made;
  ConsoleProgress progress;
  const std::optional<InstallFailure> failure =
      RunInstallation(paths, map, lock, made, progress,
                      {.RefuseExisting = false, .CopyDocuments = true, .Utf8Terminal = true});
  // A run that locked the root in the moment after it was made works in it now, so nothing is
  // removed.
  if (failure && failure->RootTaken) {
    PrintErrorLine(failure->Message);
    return 1;
  }
  if (failure || StopSignal() != 0) {
    if (failure) ReportFailure(*failure);
    if (made.Undo()) PrintErrorLine(kMsgRemovedCreated);
    if (const int sig = StopSignal()) EndBySignal(sig);
    return 1;
  }
  PrintLine();
  PrintLine("Installation complete");
  return 0;
}

}  // namespace tavrix
