/*
 * Runs the installation's disk steps in order and reports the first failure as an InstallFailure:
 * directories, file groups, optional documents, file base directories, the theme file and the data
 * files. Each step records what it makes in the undo log. A stop signal ends the run between steps
 * with nullopt, the same result as success.
 */
#include "installer/run_installation.h"

#include <utility>

#include "installer/data_files.h"
#include "support/stop_signal.h"

namespace tavrix {

namespace {

// Carries only a step's message and reason; NotUpdated stays empty and RootTaken false.
InstallFailure StepFailure(std::string message, int reason) {
  InstallFailure failure;
  failure.Message = std::move(message);
  failure.Reason = reason;
  return failure;
}

}  // namespace

std::optional<InstallFailure> RunInstallation(const InstallPaths& paths, const ArchiveMap& map,
                                              DirectoryLock& lock, UndoLog& made,
                                              InstallProgress& progress,
                                              const InstallOptions& options) {
  int error = 0;
  progress.MakingDirectories();
  for (const std::string& directory : InstallDirectories(paths)) {
    auto failure = MakeDirectory(directory, options.RefuseExisting, &made, &error);
    if (failure) return StepFailure(std::move(*failure), error);
    // Checked after each directory, so a stop leaves at most one more directory in the undo log.
    if (StopSignal() != 0) return std::nullopt;
    // The root comes first: from it on, no other run writes into the installation.
    if (!lock.Held()) {
      // On the first pass lock.Held() is false, so the lock is tried right after the root exists;
      // Reason stays 0.
      if (auto refusal = LockInstallation(paths.SystemDir, lock)) {
        InstallFailure taken = StepFailure(std::move(*refusal), 0);
        taken.RootTaken = true;
        return taken;
      }
    }
  }
  if (StopSignal() != 0) return std::nullopt;
  const std::vector<GroupStep> groups = GroupSteps(paths);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    progress.ExtractingGroup(i, groups[i]);
    auto failure = ExtractGroupEntries(groups[i].Group, groups[i].Directory, &map, &made, &error);
    if (failure) return StepFailure(std::move(*failure), error);
    if (StopSignal() != 0) return std::nullopt;
  }
  if (options.CopyDocuments) CopyDocuments(paths, &made);
  if (auto failure = MakeFileBaseDirectories(paths, &made, &error)) {
    return StepFailure(std::move(*failure), error);
  }
  progress.UpdatingDataFiles();
  MoveThemeFile(paths, &made);
  InstallFailure dataFiles;
  // Fills the list of files not updated and, beside it, each one's reason.
  dataFiles.NotUpdated = UpdateDataFiles(paths, options.Utf8Terminal, &dataFiles.NotUpdatedReasons);
  // A configuration that does not point at the installed files is no installation.
  if (dataFiles.NotUpdated.empty()) return std::nullopt;
  dataFiles.Message = std::string(kMsgUnableToUpdate) + dataFiles.NotUpdated.front();
  return dataFiles;
}

}  // namespace tavrix
