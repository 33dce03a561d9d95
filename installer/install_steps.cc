#include "installer/install_steps.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>

#include "archive/check.h"
#include "support/files.h"
#include "support/files_space.h"

namespace tavrix {

namespace {

std::optional<PackageFailure> CheckFailure(ArchiveCheck check, std::string_view unopenableMessage,
                                           std::string checksumFault) {
  switch (check) {
    case ArchiveCheck::kSound:
      return std::nullopt;
    case ArchiveCheck::kUnopenable:
      return PackageFailure{std::string(unopenableMessage), {}};
    case ArchiveCheck::kDamaged:
      break;
    case ArchiveCheck::kMismatch:
      return PackageFailure{std::string(kMsgDamagedArchive), std::string(kMsgChecksumMismatch)};
    case ArchiveCheck::kUnusableChecksum:
      return PackageFailure{std::string(kMsgUnusableChecksum), std::move(checksumFault)};
  }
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
  if (check == ArchiveCheck::kUnopenable) return std::nullopt;
  return CheckFailure(check, {}, std::move(checksumFault));
}

std::vector<std::string> InstallDirectories(const InstallPaths& p) {
  const std::string& s = p.SystemDir;
  const std::string& t = p.ThemeDir;
  return {s,
          p.DataDir,
          p.LogsDir,
          p.MsgBaseDir,
          p.SemaphoreDir,
          t,
          t + "default/scripts/",
          t + "default/text/",
          t + "default/menus/",
          p.LocalQwkDir,
          s + "docs/",
          s + "files/uploads/",
          p.EchomailInDir,
          p.EchomailOutDir,
          p.EchomailUnsecureDir};
}

std::vector<GroupStep> GroupSteps(const InstallPaths& p) {
  const std::string& s = p.SystemDir;
  const std::string& t = p.ThemeDir;
  return {
      {"ROOT", "Root files", "Installing root files", s},
      {"DATA", "Data files", "Installing data files", p.DataDir},
      {"TEXT", "Display files", "Installing display files", t + "default/text/"},
      {"MENUS", "Menu files", "Installing menu files", t + "default/menus/"},
      {"SCRIPT", "Script files", "Installing script files", t + "default/scripts/"},
      {"DOCS", "Documentation", "Installing documentation", s + "docs/"},
  };
}

namespace {

constexpr std::array<std::string_view, 3> kDocuments{"whatsnew.txt", "upgrade.txt",
                                                     "unix.install.txt"};

}  // namespace

std::optional<std::string> CheckFreeSpace(const InstallPaths& paths, const ArchiveMap& map) {
  SpaceNeeds needs;
  for (const GroupStep& step : GroupSteps(paths)) {
    for (std::int64_t size : map.SizesOf(step.group)) needs.Add(step.directory, size);
  }
  for (auto name : kDocuments) {
    struct stat st;
    if (::stat(std::string(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      needs.Add(paths.SystemDir + "docs/", st.st_size);
    }
  }
  if (auto shortage = needs.Check()) return ShortageMessage(*shortage);
  return std::nullopt;
}

std::optional<std::string> MakeDirectory(const std::string& path, bool refuseExisting,
                                         UndoLog* log) {
  if (DirectoryExists(path)) {
    if (refuseExisting) return std::string(kMsgDirectoryExists) + path;
    return std::nullopt;
  }
  std::vector<std::string> made;
  const bool ok = CreateDirectoryTree(path, &made);
  if (log != nullptr) {
    for (std::string& directory : made) log->CreatedDirectory(std::move(directory));
  }
  if (!ok) return std::string(kMsgUnableToCreate) + path;
  return std::nullopt;
}

std::optional<std::string> ExtractGroupEntries(std::string_view group, const std::string& directory,
                                               const ArchiveMap* map, UndoLog* log) {
  ArchiveReader reader;
  if (!reader.OpenArchive(kArchiveBaseName, group, map)) {
    return std::string(kMsgUnableToFindArchive);
  }
  while (reader.FindNextEntry()) {
    if (!reader.ExtractEntry(directory)) {
      // Data cut short is the archive's fault, not the disk's.
      return std::string(reader.Damaged() ? kMsgDamagedArchive : kMsgUnableToExtract);
    }
    if (log != nullptr && reader.CreatedLast()) {
      log->CreatedFile(directory + reader.CurrentEntry().FileName);
    }
  }
  if (reader.Damaged()) return std::string(kMsgDamagedArchive);
  return std::nullopt;
}

void MoveThemeFile(const InstallPaths& paths, UndoLog* log) {
  const std::string target = paths.ThemeDir + "default/theme.ini";
  struct stat st;
  const bool free = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
  if (MoveFile(paths.ThemeDir + "default/text/theme.ini", target) == 0 && free && log != nullptr) {
    log->CreatedFile(target);
  }
}

void CopyDocuments(const InstallPaths& paths, UndoLog* log) {
  for (auto name : kDocuments) {
    const std::string target = paths.SystemDir + "docs/" + std::string(name);
    bool created = false;
    if (CopyFile(std::string(name), target, true, &created) && created && log != nullptr) {
      log->CreatedFile(target);
    }
  }
}

}  // namespace tavrix
