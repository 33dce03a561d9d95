#include "installer/install_steps.h"

#include <array>

#include "archive/check.h"
#include "support/files.h"

namespace tavrix {

std::optional<std::string> CheckPackage(std::string_view unopenableMessage, ArchiveMap* map) {
  switch (CheckArchive(kArchiveBaseName, map)) {
    case ArchiveCheck::kSound:
      return std::nullopt;
    case ArchiveCheck::kUnopenable:
      return std::string(unopenableMessage);
    case ArchiveCheck::kDamaged:
      break;
  }
  return std::string(kMsgDamagedArchive);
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

std::optional<std::string> MakeDirectory(const std::string& path, bool refuseExisting) {
  if (DirectoryExists(path)) {
    if (refuseExisting) return std::string(kMsgDirectoryExists) + path;
    return std::nullopt;
  }
  if (!CreateDirectoryTree(path)) return std::string(kMsgUnableToCreate) + path;
  return std::nullopt;
}

std::optional<std::string> ExtractGroupEntries(std::string_view group, const std::string& directory,
                                               const ArchiveMap* map) {
  ArchiveReader reader;
  if (!reader.OpenArchive(kArchiveBaseName, group, map)) {
    return std::string(kMsgUnableToFindArchive);
  }
  while (reader.FindNextEntry()) {
    if (!reader.ExtractEntry(directory)) {
      // Data cut short is the archive's fault, not the disk's.
      return std::string(reader.Damaged() ? kMsgDamagedArchive : kMsgUnableToExtract);
    }
  }
  if (reader.Damaged()) return std::string(kMsgDamagedArchive);
  return std::nullopt;
}

void MoveThemeFile(const InstallPaths& paths) {
  (void)MoveFile(paths.ThemeDir + "default/text/theme.ini", paths.ThemeDir + "default/theme.ini");
}

void CopyDocuments(const InstallPaths& paths) {
  constexpr std::array<std::string_view, 3> kDocuments{"whatsnew.txt", "upgrade.txt",
                                                       "unix.install.txt"};
  for (auto name : kDocuments) {
    (void)CopyFile(std::string(name), paths.SystemDir + "docs/" + std::string(name), true);
  }
}

}  // namespace tavrix
