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
#include "support/directory_lock.h"
#include "support/files_space.h"
#include "support/undo_log.h"

namespace tavrix {

// The archive is always install_data.tvx in the current directory.
inline constexpr std::string_view kArchiveBaseName = "install_data";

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
inline constexpr std::string_view kMsgRunFromPackage =
    "Run install from the directory that holds install_data.tvx";
inline constexpr std::string_view kMsgLocked = "Another installation is working on ";
// Followed by the directory, ": " and the system's reason.
inline constexpr std::string_view kMsgUnableToLock = "Unable to lock ";

// One writer per installation: takes the lock on `directory` (the installation's root, or
// extract's destination) for as long as `lock` lives. Returns the message of a refusal: another
// run holds it, or the directory cannot be opened to lock it.
std::optional<std::string> LockInstallation(const std::string& directory, DirectoryLock& lock);

// A package refused before anything is written: the message, and for the faults that its
// checksum file finds, the reason to show below it.
struct PackageFailure {
  std::string Message;
  std::string Reason;
  bool Unopenable = false;  // the archive itself could not be opened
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

// Why install_data.tvx in the current directory cannot be opened for reading: the errno value,
// or 0 when it opens as a regular file (a wrong file header has no reason of the system's).
int ArchiveOpenError();

struct GroupStep {
  std::string_view Group;        // the archive group
  std::string_view ConsoleText;  // "Root files" ...
  std::string_view ScreenText;   // "Installing root files" ...
  std::string Directory;         // where its entries go, ending in "/"
};

// The six groups in the order they are unpacked.
std::vector<GroupStep> GroupSteps(const InstallPaths& paths);

// Whether the archive's entries (by the check's map) and the three documents fit on the file
// systems of the directories they go to; the message of the first shortage otherwise.
std::optional<std::string> CheckFreeSpace(const InstallPaths& paths, const ArchiveMap& map);
// The same check, giving the shortage itself: the directory form puts the focus in the field of
// its directory.
std::optional<SpaceShortage> FindSpaceShortage(const InstallPaths& paths, const ArchiveMap& map);

// Makes one directory with every missing parent. An existing directory is accepted, or
// refused when refuseExisting is set (the interactive installation never reuses one). The
// directories made go into log. With error, a failure to create leaves the system's reason
// there (0 for a refused existing directory).
std::optional<std::string> MakeDirectory(const std::string& path, bool refuseExisting,
                                         UndoLog* log = nullptr, int* error = nullptr);

// Makes the directory of every file base with a name that fbases.dat in the data directory
// lists, where UpdateDataFiles points the base, so that the BBS's first upload there finds it.
// An existing one is accepted. Call it after the data files are unpacked. The directories made
// go into log; error as for MakeDirectory.
std::optional<std::string> MakeFileBaseDirectories(const InstallPaths& paths,
                                                   UndoLog* log = nullptr, int* error = nullptr);

// Writes every entry of one group into the directory. Stops at the first failure, and at a stop
// signal (StopSignal). A map from CheckPackage spares the walk the other groups' entry headers,
// as long as the archive has not changed since. Files written at free names go into log. With
// error, a failed write leaves the system's reason there (0 for damage or a stop signal).
std::optional<std::string> ExtractGroupEntries(std::string_view group, const std::string& directory,
                                               const ArchiveMap* map = nullptr,
                                               UndoLog* log = nullptr, int* error = nullptr);

// Moves the theme's settings file from default/text/ up to default/; fails silently, since
// a package without theme.ini has nothing to move. A file that took a free name goes into log.
void MoveThemeFile(const InstallPaths& paths, UndoLog* log = nullptr);

// Copies whatsnew.txt, upgrade.txt and unix.install.txt into the docs directory with their
// times; an absent document is left out without a message. Copies at free names go into log.
void CopyDocuments(const InstallPaths& paths, UndoLog* log = nullptr);

}  // namespace tavrix
