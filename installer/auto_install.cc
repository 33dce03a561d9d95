#include <optional>

#include "installer/console_out.h"
#include "installer/data_files.h"
#include "installer/ending_signals.h"
#include "installer/entry_report.h"
#include "installer/install_paths.h"
#include "installer/install_steps.h"
#include "installer/modes.h"
#include "support/files.h"
#include "support/stop_signal.h"
#include "support/strings.h"
#include "support/undo_log.h"

namespace tavrix {

namespace {

struct Overrides {
  std::optional<std::string> msgs, data, theme;
  bool overwrite = false;
};

// Reads the options after the root. An existing directory is refused unless overwrite came
// before it. Returns the message of a refusal, or nothing when every option was taken.
std::optional<std::string> ReadOptions(const std::vector<std::string>& args, Overrides& out) {
  struct Kind {
    std::string_view key;
    std::optional<std::string> Overrides::*field;
    std::string_view existsMessage;
  };
  static constexpr Kind kKinds[] = {
      {"msgs", &Overrides::msgs, "Msgs directory already exists: "},
      {"data", &Overrides::data, "Data directory already exists: "},
      {"theme", &Overrides::theme, "Theme directory already exists: "},
  };
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string value = args[i];
    std::string key = LowerCaseText(TakeToken(value, '='));
    if (key == "overwrite") {
      out.overwrite = true;
      continue;
    }
    for (const Kind& kind : kKinds) {
      if (key != kind.key) continue;
      std::string directory =
          AddSlash(StripControl(TrimChar(value, ' ').substr(0, kShortStringMax)));
      if (!out.overwrite && DirectoryExists(directory)) {
        return std::string(kind.existsMessage) + directory;
      }
      out.*kind.field = directory;
    }
  }
  return std::nullopt;
}

InstallPaths PathsFor(const std::string& systemDir, const Overrides& o) {
  InstallPaths p;
  p.SystemDir = systemDir;
  p.MsgBaseDir = o.msgs.value_or(systemDir + "msgs/");
  p.DataDir = o.data.value_or(systemDir + "data/");
  p.ThemeDir = o.theme.value_or(systemDir + "themes/");
  p.LogsDir = systemDir + "logs/";
  DeriveSystemSubdirectories(p);
  return p;
}

// Prints the message of a failed step; true when there was one.
bool Failed(const std::optional<std::string>& failure) {
  if (failure) PrintLine(*failure);
  return failure.has_value();
}

// Makes the root and the option directories absolute and checks that each fits the data
// files' fields. Returns the message of a refusal.
std::optional<std::string> AbsoluteDirectories(std::string& systemDir, Overrides& o) {
  const std::optional<std::string> base = CurrentDirectory();
  if (!base) return std::string(kMsgNoCurrentDirectory);
  systemDir = AbsoluteDirectory(systemDir, *base);
  for (std::optional<std::string>* directory : {&o.msgs, &o.data, &o.theme}) {
    if (!*directory) continue;
    **directory = AbsoluteDirectory(**directory, *base);
    if ((*directory)->size() > kMaxDirectoryLength) {
      return std::string(kMsgDirectoryTooLong) + **directory;
    }
  }
  // The longest directory built on the root must still fit.
  if (systemDir.size() + LongestSystemSubdirectory() > kMaxDirectoryLength) {
    return std::string(kMsgDirectoryTooLong) + systemDir;
  }
  return std::nullopt;
}

}  // namespace

int AutoInstall(const std::vector<std::string>& args) {
  PrintLine();
  PrintLine("Tavrix automated installation");
  PrintLine();
  const std::string root = args.at(1).substr(0, kShortStringMax);

  Overrides overrides;
  if (Failed(ReadOptions(args, overrides))) return 1;
  if (!overrides.overwrite && DirectoryExists(root)) {
    PrintLine("Install directory already exists: " + root);
    return 1;
  }
  std::string systemDir = AddSlash(root);
  if (Failed(AbsoluteDirectories(systemDir, overrides))) return 1;
  PrintLine("Base directory: " + systemDir);
  PrintLine();
  // A damaged package is refused while nothing has been made yet.
  ArchiveMap map;
  if (auto failure = CheckPackage(kMsgUnableToFindArchive, &map)) {
    ReportPackageFailure(*failure);
    return 1;
  }

  const InstallPaths paths = PathsFor(systemDir, overrides);
  // Nothing is made for an installation that cannot fit.
  if (Failed(CheckFreeSpace(paths, map))) return 1;

  // From the first directory on, a failure or a signal removes what the run made, so that the
  // same command succeeds once the cause is gone.
  DeferredEndingSignals signals;
  UndoLog made;
  auto rollBack = [&made](const std::optional<std::string>& failure) {
    // A signal's own stop is no failure of the step to report.
    if (failure && StopSignal() == 0) PrintLine(*failure);
    if (made.Undo()) PrintLine(kMsgRemovedCreated);
    if (const int sig = StopSignal()) EndBySignal(sig);
    return 1;
  };
  for (const std::string& directory : InstallDirectories(paths)) {
    auto failure = MakeDirectory(directory, false, &made);
    if (failure || StopSignal() != 0) return rollBack(failure);
  }
  for (const GroupStep& step : GroupSteps(paths)) {
    PrintLine("Extracting: " + std::string(step.consoleText));
    auto failure = ExtractGroupEntries(step.group, step.directory, &map, &made);
    if (failure || StopSignal() != 0) return rollBack(failure);
  }
  CopyDocuments(paths, &made);
  PrintLine();
  PrintLine("Updating data files...");
  MoveThemeFile(paths, &made);
  std::vector<std::string> notUpdated = UpdateDataFiles(paths, true);
  for (const std::string& path : notUpdated) PrintLine(std::string(kMsgUnableToUpdate) + path);
  // A configuration that does not point at the installed files is no complete installation.
  if (!notUpdated.empty() || StopSignal() != 0) return rollBack(std::nullopt);
  PrintLine();
  PrintLine("Installation complete");
  return 0;
}

}  // namespace tavrix
