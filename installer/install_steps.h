// The steps that the interactive and the automated installation share: the directory tree,
// the six file groups, the theme's settings file and the documents. Each step reports its
// failure as the message to show; the caller prints it or shows it on the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reader.h"
#include "installer/install_paths.h"
#include "support/undo_log.h"

namespace tavrix {

// The archive is always install_data.tvx in the current directory.
inline constexpr std::string_view kArchiveBaseName = "install_data";

inline constexpr std::string_view kMsgDirectoryExists = "Directory already exists ";
inline constexpr std::string_view kMsgUnableToCreate = "Unable to create: ";
inline constexpr std::string_view kMsgUnableToFindArchive = "Unable to find install_data.tvx";
inline constexpr std::string_view kMsgUnableToOpenArchive = "Unable to open install_data.tvx";
inline constexpr std::string_view kMsgUnableToExtract =
    "Unable to extract file (disk full or access denied?)";
inline constexpr std::string_view kMsgDamagedArchive = "Damaged archive: install_data.tvx";
inline constexpr std::string_view kMsgChecksumMismatch =
    "its SHA-256 does not match install_data.tvx.sha256";
inline constexpr std::string_view kMsgUnusableChecksum =
    "Unusable checksum file: install_data.tvx.sha256";
inline constexpr std::string_view kMsgUnableToUpdate = "Unable to update ";
inline constexpr std::string_view kMsgRemovedCreated = "Removed what this installation had created";

// A package refused before anything is written: the message, and for the faults that its
// checksum file finds, the reason to show below it.
struct PackageFailure {
  std::string message;
  std::string reason;
};

// Walks the whole archive's structure before anything is written from it, after comparing its
// checksum when the package has a checksum file. Returns what to show when it cannot be opened
// (each mode words that its own way), is damaged or does not match its checksum. With a map, a
// sound archive leaves it telling where each group's entries lie (ExtractGroupEntries).
std::optional<PackageFailure> CheckPackage(std::string_view unopenableMessage,
                                           ArchiveMap* map = nullptr);
// The checksum alone, for extract, which salvages what it can from a damaged archive that has no
// checksum file. Nothing when the file is absent or matches, or the archive cannot be opened.
std::optional<PackageFailure> CheckPackageChecksum();

// The fifteen directories of an installation, in the order they are made.
std::vector<std::string> InstallDirectories(const InstallPaths& paths);

struct GroupStep {
  std::string_view group;        // the archive group
  std::string_view consoleText;  // "Root files" ...
  std::string_view screenText;   // "Installing root files" ...
  std::string directory;         // where its entries go, ending in "/"
};

// The six groups in the order they are unpacked.
std::vector<GroupStep> GroupSteps(const InstallPaths& paths);

// Whether the archive's entries (by the check's map) and the three documents fit on the file
// systems of the directories they go to; the message of the first shortage otherwise.
std::optional<std::string> CheckFreeSpace(const InstallPaths& paths, const ArchiveMap& map);

// Makes one directory with every missing parent. An existing directory is accepted, or
// refused when refuseExisting is set (the interactive installation never reuses one). The
// directories made go into log.
std::optional<std::string> MakeDirectory(const std::string& path, bool refuseExisting,
                                         UndoLog* log = nullptr);

// Writes every entry of one group into the directory. Stops at the first failure, and at a stop
// signal (StopSignal). A map from CheckPackage spares the walk the other groups' entry headers,
// as long as the archive has not changed since. Files written at free names go into log.
std::optional<std::string> ExtractGroupEntries(std::string_view group, const std::string& directory,
                                               const ArchiveMap* map = nullptr,
                                               UndoLog* log = nullptr);

// Moves the theme's settings file from default/text/ up to default/; fails silently, since
// a package without theme.ini has nothing to move. A file that took a free name goes into log.
void MoveThemeFile(const InstallPaths& paths, UndoLog* log = nullptr);

// Copies whatsnew.txt, upgrade.txt and unix.install.txt into the docs directory with their
// times; an absent document is left out without a message. Copies at free names go into log.
void CopyDocuments(const InstallPaths& paths, UndoLog* log = nullptr);

}  // namespace tavrix
