// The installation's steps that make something on disk, in their order: the fifteen
// directories (the installation's lock taken as soon as its root is there), the six file groups,
// the documents where the front-end copies them with the files, the file bases' directories,
// the theme's settings file and the data files. The console's automated installation and the
// full screen run the same sequence; each shows its progress and its failures its own way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "installer/install_paths.h"
#include "installer/install_steps.h"
#include "support/directory_lock.h"
#include "support/undo_log.h"

namespace tavrix {

// Told as each part of the sequence begins.
class InstallProgress {
 public:
  virtual ~InstallProgress() = default;
  virtual void MakingDirectories() = 0;
  // `index` counts the groups from 0, in the order of GroupSteps.
  virtual void ExtractingGroup(std::size_t index, const GroupStep& step) = 0;
  // Before the theme's settings file moves and the data files are updated.
  virtual void UpdatingDataFiles() = 0;
};

struct InstallOptions {
  // The interactive installation never reuses a directory; the automated one, told to
  // overwrite, does.
  bool RefuseExisting = false;
  // The console copies the documents with the files; the full screen copies them after its
  // closing page (CopyDocuments).
  bool CopyDocuments = false;
  bool Utf8Terminal = false;  // recorded in tavrix.dat
};

// Why the sequence stopped short.
struct InstallFailure {
  std::string Message;  // the failed step's message
  int Reason = 0;       // the system's reason, 0 for none
  // The data files that could not be updated, each with the system's reason (0 for none); the
  // message names the first.
  std::vector<std::string> NotUpdated;
  std::vector<int> NotUpdatedReasons;
  // Another run locked the root in the moment after this one made it, and works in it now.
  bool RootTaken = false;
};

// Runs the sequence into `paths`, whose directories the front-end has checked, finding each
// group's entries by the check's map, and taking the lock on the system directory as soon as
// it exists unless `lock` holds it already. What it makes goes into `made`, which the front-end
// undoes after a failure or a stop signal. Stops at the first failed step, and at a stop signal
// (StopSignal) between steps. Nothing when no step failed: the front-end asks StopSignal()
// whether the run was stopped.
std::optional<InstallFailure> RunInstallation(const InstallPaths& paths, const ArchiveMap& map,
                                              DirectoryLock& lock, UndoLog& made,
                                              InstallProgress& progress,
                                              const InstallOptions& options);

}  // namespace tavrix
