/*
 * Carries out the installation steps that don't depend on the screen: checking the archive, making
 * directories, extracting the six groups and placing the theme file and documents. GroupSteps is
 * the single table that pairs each archive group with its target directory. FindSpaceShortage
 * measures free space against those same directories, and the caller extracts into them. Each step
 * that creates something reports the directories and free-named files it made to an optional
 * UndoLog, even when it fails part-way, so a failed run can remove exactly what it added. Failures
 * come back as the message to show, with the system's reason in an optional error out-parameter.
 */
#include "installer/install_steps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "archive/check.h"
#include "archive/entry_writer.h"
#include "installer/data_files.h"
#include "support/fd.h"
#include "support/files.h"
#include "support/files_space.h"

namespace tavrix {

namespace {

// Turns an archive check into what to show. kUnopenable uses the caller's wording and sets
// Unopenable, and checksumFault is used only for an unusable checksum file.
std::optional<PackageFailure> CheckFailure(ArchiveCheck check, std::string_view unopenableMessage,
                                           std::string checksumFault) {
  switch (check) {
    case ArchiveCheck::kSound:
      return std::nullopt;
    case ArchiveCheck::kUnopenable:
      return PackageFailure{std::string(unopenableMessage), {}, true};
    case ArchiveCheck::kDamaged:
      break;
    case ArchiveCheck::kMismatch:
      return PackageFailure{std::string(kMsgDamagedArchive), std::string(kMsgChecksumMismatch)};
    case ArchiveCheck::kUnusableChecksum:
      return PackageFailure{std::string(kMsgUnusableChecksum), std::move(checksumFault)};
  }
  // Reached by kDamaged and by any value the switch doesn't list, so every unexpected result
  // counts as damage.
  return PackageFailure{std::string(kMsgDamagedArchive), {}};
}

}  // namespace

std::optional<PackageFailure> CheckPackage(std::string_view unopenableMessage, ArchiveMap* map) {
  std::string checksumFault;
  const ArchiveCheck check = CheckArchive(kArchiveBaseName, map, &checksumFault);
  return CheckFailure(check, unopenableMessage, std::move(checksumFault));
}

std::optional<PackageFailure> CheckPackageChecksum() {
  std::string checksumFault;
  const ArchiveCheck check = CheckChecksum(kArchiveBaseName, &checksumFault);
  // The unopenable case is answered here, so the empty message passed below is never shown.
  if (check == ArchiveCheck::kUnopenable) return std::nullopt;
  return CheckFailure(check, {}, std::move(checksumFault));
}

int ArchiveOpenError() {
  const std::string path = std::string(kArchiveBaseName) + ".tvx";
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return errno;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // A FIFO or a device gives no size to check the entries against.
  if (!S_ISREG(st.st_mode)) return EINVAL;
  return 0;
}

// The order is the unpack order. ROOT goes into the system directory itself, and the three theme
// groups go under default/.
std::vector<GroupStep> GroupSteps(const InstallPaths& p) {
  const std::string& s = p.SystemDir;
  const std::string& t = p.ThemeDir;
  return {
      {"ROOT", "Root files", "Installing root files", s},
      {"DATA", "Data files", "Installing data files", p.DataDir},
      {"TEXT", "Display files", "Installing display files", PathBelow(t, below::kThemeText)},
      {"MENUS", "Menu files", "Installing menu files", PathBelow(t, below::kThemeMenus)},
      {"SCRIPT", "Script files", "Installing script files", PathBelow(t, below::kThemeScripts)},
      {"DOCS", "Documentation", "Installing documentation", PathBelow(s, below::kDocs)},
  };
}

namespace {

constexpr std::array<std::string_view, 3> kDocuments{"whatsnew.txt", "upgrade.txt",
                                                     "unix.install.txt"};

}  // namespace

std::optional<std::string> CheckFreeSpace(const InstallPaths& paths, const ArchiveMap& map) {
  if (auto shortage = FindSpaceShortage(paths, map)) return ShortageMessage(*shortage);
  return std::nullopt;
}

std::optional<SpaceShortage> FindSpaceShortage(const InstallPaths& paths, const ArchiveMap& map) {
  SpaceNeeds needs;
  for (const GroupStep& step : GroupSteps(paths)) {
    for (std::int64_t size : map.SizesOf(step.Group)) needs.Add(step.Directory, size);
  }
  // Only documents present as regular files in the current directory are counted, matching
  // CopyDocuments, which skips absent ones.
  for (auto name : kDocuments) {
    struct stat st;
    if (::stat(std::string(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      needs.Add(PathBelow(paths.SystemDir, below::kDocs), st.st_size);
    }
  }
  return needs.Check();
}

std::optional<std::string> LockInstallation(const std::string& directory, DirectoryLock& lock) {
  const int error = lock.Take(directory);
  if (error == 0) return std::nullopt;
  // EWOULDBLOCK means another run holds the lock. Any other error is a failure to open or lock the
  // directory.
  if (error == EWOULDBLOCK) return std::string(kMsgLocked) + directory;
  return std::string(kMsgUnableToLock) + directory + ": " + std::strerror(error);
}

std::optional<std::string> MakeDirectory(const std::string& path, bool refuseExisting, UndoLog* log,
                                         int* error) {
  if (error != nullptr) *error = 0;
  if (DirectoryExists(path)) {
    if (refuseExisting) return std::string(kMsgDirectoryExists) + path;
    return std::nullopt;
  }
  std::vector<std::string> made;
  // Cleared so that a creation failing without setting errno reports EIO rather than a stale value
  // left by an earlier call.
  errno = 0;
  const bool ok = CreateDirectoryTree(path, &made);
  const int failure = errno != 0 ? errno : EIO;
  // Directories made before a failure are still logged, so the undo can remove a partial tree.
  if (log != nullptr) {
    for (std::string& directory : made) log->CreatedDirectory(std::move(directory));
  }
  if (!ok) {
    // The walk tells a file or a dangling link in the way apart, which mkdir alone does not.
    if (error != nullptr) *error = CreationError(AddSlash(path)).value_or(failure);
    return std::string(kMsgUnableToCreate) + path;
  }
  return std::nullopt;
}

std::optional<std::string> MakeFileBaseDirectories(const InstallPaths& paths, UndoLog* log,
                                                   int* error) {
  for (const std::string& directory : FileBaseDirectories(paths)) {
    if (auto failure = MakeDirectory(directory, false, log, error)) return failure;
  }
  // Covers an empty list, where no MakeDirectory call has cleared the error.
  if (error != nullptr) *error = 0;
  return std::nullopt;
}

std::optional<std::string> ExtractGroupEntries(std::string_view group, const std::string& directory,
                                               const ArchiveMap* map, UndoLog* log, int* error) {
  if (error != nullptr) *error = 0;
  ArchiveReader reader;
  if (!reader.OpenArchive(kArchiveBaseName, group, map)) {
    // The reason is 0 when the file opens as a regular file, because a wrong header has no system
    // error.
    if (error != nullptr) *error = ArchiveOpenError();
    return std::string(kMsgUnableToFindArchive);
  }
  EntryWriter writer;
  while (reader.FindNextEntry()) {
    const EntryResult result = writer.Extract(reader, directory);
    if (result.Outcome != EntryOutcome::kDone) {
      if (error != nullptr) *error = result.Error;
      // Data cut short is the archive's fault, not the disk's.
      return std::string(result.Outcome == EntryOutcome::kDamaged ? kMsgDamagedArchive
                                                                  : kMsgUnableToExtract);
    }
    // An entry written over an existing name isn't logged, so the undo never deletes a file that
    // was there before.
    if (log != nullptr && result.TookFreeName) {
      log->CreatedFile(directory + reader.CurrentEntry().FileName);
    }
  }
  // Damage found only when the walk ends, rather than in an entry, is still refused.
  if (reader.Damaged()) return std::string(kMsgDamagedArchive);
  return std::nullopt;
}

void MoveThemeFile(const InstallPaths& paths, UndoLog* log) {
  const std::string target = PathBelow(paths.ThemeDir, below::kDefaultTheme) + "theme.ini";
  struct stat st;
  // Checked before the move, because afterwards the target always exists. ENOENT means nothing is
  // at the name, not even a dangling link, and only then is the moved file logged.
  const bool free = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
  const std::string source = PathBelow(paths.ThemeDir, below::kThemeText) + "theme.ini";
  if (MoveFile(source, target) == 0 && free && log != nullptr) {
    log->CreatedFile(target);
  }
}

void CopyDocuments(const InstallPaths& paths, UndoLog* log) {
  for (auto name : kDocuments) {
    const std::string target = PathBelow(paths.SystemDir, below::kDocs) + std::string(name);
    // Only copies that took a free name are logged, for the same reason as the extracted files.
    const CopyResult copy = CopyFile(std::string(name), target, {.KeepTime = true});
    if (copy.Error == 0 && copy.TookFreeName && log != nullptr) {
      log->CreatedFile(target);
    }
  }
}

}  // namespace tavrix
