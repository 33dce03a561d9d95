// The directories of one installation. Every field is a directory path ending in "/".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/data_layout.h"

namespace tavrix {

// Longest directory the package's data files can record: a longer one would leave files in
// one place and a configuration that points elsewhere.
inline constexpr std::size_t kMaxDirectoryLength = layout::kPathCapacity;

struct InstallPaths {
  std::string SystemDir;
  std::string DataDir;
  std::string LogsDir;
  std::string MsgBaseDir;
  std::string ThemeDir;
  std::string SemaphoreDir;
  std::string EchomailInDir;
  std::string EchomailUnsecureDir;
  std::string EchomailOutDir;
  std::string LocalQwkDir;
};

// The directories that the operator chooses, in the order the directory form shows them; the
// other five always lie under the system directory.
inline constexpr std::array<std::string InstallPaths::*, 5> kChosenDirectories{
    &InstallPaths::SystemDir, &InstallPaths::DataDir, &InstallPaths::ThemeDir,
    &InstallPaths::MsgBaseDir, &InstallPaths::LogsDir};

// What the directory form calls each of kChosenDirectories, in the same order.
inline constexpr std::array<std::string_view, 5> kChosenDirectoryNames{
    "System Directory", "Data Directory", "Theme Directory", "Msg Base Directory",
    "Logs Directory"};

// The installation's directories below a chosen one, each relative to the one it lies in.
namespace below {
// Below the system directory.
inline constexpr std::string_view kSemaphore = "semaphore/";
inline constexpr std::string_view kLocalQwk = "localqwk/";
inline constexpr std::string_view kEchomailIn = "echomail/in/";
inline constexpr std::string_view kEchomailUnsecure = "echomail/in/unsecure/";
inline constexpr std::string_view kEchomailOut = "echomail/out/primary/";
inline constexpr std::string_view kDocs = "docs/";
inline constexpr std::string_view kFileBases = "files/";  // each file base's own directory below
inline constexpr std::string_view kUploads = "files/uploads/";
// Below the theme directory: the default theme, its settings file and its three directories.
inline constexpr std::string_view kDefaultTheme = "default/";
inline constexpr std::string_view kThemeScripts = "default/scripts/";
inline constexpr std::string_view kThemeText = "default/text/";
inline constexpr std::string_view kThemeMenus = "default/menus/";
}  // namespace below

// The directory at path `below` (one of below::) under `directory`, which ends in "/".
std::string PathBelow(const std::string& directory, std::string_view below);

// One directory of the installation.
struct InstallDirectory {
  // The chosen directory it lies in: the field of the directory form that the operator corrects
  // when it is refused.
  std::string InstallPaths::*MadeFrom;
  std::string_view Below;  // its path below that one; empty for the chosen directory itself
  // The member of InstallPaths that holds it; nullptr for one that only the installation makes.
  std::string InstallPaths::*Field;
  // Where tavrix.dat's first record holds it (layout::config); 0 for none. The local QWK
  // directory is recorded twice.
  std::array<std::size_t, 2> RecordedAt;
};

// The fifteen directories of an installation, in the order they are made.
inline constexpr std::array<InstallDirectory, 15> kInstallDirectories{{
    {&InstallPaths::SystemDir, "", &InstallPaths::SystemDir, {layout::config::kSystemDir}},
    {&InstallPaths::DataDir, "", &InstallPaths::DataDir, {layout::config::kDataDir}},
    {&InstallPaths::LogsDir, "", &InstallPaths::LogsDir, {layout::config::kLogsDir}},
    {&InstallPaths::MsgBaseDir, "", &InstallPaths::MsgBaseDir, {layout::config::kMsgBaseDir}},
    {&InstallPaths::SystemDir,
     below::kSemaphore,
     &InstallPaths::SemaphoreDir,
     {layout::config::kSemaphoreDir}},
    {&InstallPaths::ThemeDir, "", &InstallPaths::ThemeDir, {layout::config::kThemeDir}},
    {&InstallPaths::ThemeDir, below::kThemeScripts, nullptr, {}},
    {&InstallPaths::ThemeDir, below::kThemeText, nullptr, {}},
    {&InstallPaths::ThemeDir, below::kThemeMenus, nullptr, {}},
    {&InstallPaths::SystemDir,
     below::kLocalQwk,
     &InstallPaths::LocalQwkDir,
     {layout::config::kLocalQwkDir, layout::config::kLocalQwkDir2}},
    {&InstallPaths::SystemDir, below::kDocs, nullptr, {}},
    {&InstallPaths::SystemDir, below::kUploads, nullptr, {}},
    {&InstallPaths::SystemDir,
     below::kEchomailIn,
     &InstallPaths::EchomailInDir,
     {layout::config::kEchomailInDir}},
    {&InstallPaths::SystemDir,
     below::kEchomailOut,
     &InstallPaths::EchomailOutDir,
     {layout::config::kEchomailOutDir}},
    {&InstallPaths::SystemDir,
     below::kEchomailUnsecure,
     &InstallPaths::EchomailUnsecureDir,
     {layout::config::kEchomailUnsecureDir}},
}};

// Where one of kInstallDirectories lies for these paths: its member when it has one, otherwise
// the chosen directory it lies in and its path below.
std::string DirectoryPath(const InstallPaths& paths, const InstallDirectory& directory);

// The paths of kInstallDirectories, in the order they are made.
std::vector<std::string> InstallDirectories(const InstallPaths& paths);

// Sets the five directories that always lie under the system directory.
void DeriveSystemSubdirectories(InstallPaths& paths);

// The system directory that the directory form offers first.
inline constexpr std::string_view kDefaultSystemDir = "/tavrix/";

// An installation's directories when only the system directory is chosen: every other one lies
// under it ("data/", "msgs/", "themes/", "logs/" and the five derived ones). systemDir ends
// in "/".
InstallPaths DefaultPaths(std::string_view systemDir);

// The package's programs run from their own directory, and the package's directory is usually
// deleted after the installation, so the configuration must name every directory from the file
// system's root and without "." or "..". A relative directory is joined to base (an absolute
// directory); the longest leading part of the whole that exists is resolved as the system
// resolves it (symbolic links followed), and the rest is added with its "." and empty levels
// dropped and each ".." taking away the level before it. An absolute directory with a "." or
// ".." level is brought into the same form; one without comes back as typed, its links kept.
// The result ends in "/", unless the directory ends in "\" (which AddSlash leaves as its end).
std::string AbsoluteDirectory(std::string_view directory, std::string_view base);

// The process's current directory; nothing when it no longer exists.
std::optional<std::string> CurrentDirectory();

// Why making the directory with every missing level above it would fail, found without making
// anything: the error number that the system would give (ENOTDIR for a file in the way, EEXIST
// for a file or a dangling link at the directory's own name, EACCES without the right to write
// into or search the nearest existing level, EROFS on a read-only file system, EPERM on one of
// the kernel's own file systems such as /proc and /sys), or nothing.
// For a directory that exists already, nothing.
std::optional<int> CreationError(const std::string& directory);

// Whether the existing directory lies on one of the kernel's own file systems (/proc, /sys and
// the like), which show the system's state and take no directories or files of an installation
// (mkdir there fails, or makes an object of the kernel's instead of a directory).
bool OnKernelFileSystem(const std::string& directory);

// Why the interactive installation would refuse a directory of the directory form.
struct DirectoryRefusal {
  // The chosen directory whose field the operator has to correct (one of kChosenDirectories);
  // the system directory for the directories that follow from it.
  std::string InstallPaths::*Field;
  std::string Message;
  std::string Directory;  // the directory that the message names, as it appears there
};

// Names a directory too long for the data files, its length and the limit:
// "Directory name too long (80 characters at most): DIR (N characters)"; for a directory that the
// installation builds on the one named builtOn, which the operator has to shorten,
// "BUILTON too long: DIR takes N characters (80 at most)".
std::string TooLongMessage(const std::string& directory, std::string_view builtOn = {});

// Whether every directory that the data files record fits their fields: the system directory
// and those built on it first, then the other chosen ones. `absolute` is complete (its five
// derived directories set); systemDirectory is what the operator knows the system directory
// as, for a directory built on it.
std::optional<DirectoryRefusal> CheckRecordedLengths(const InstallPaths& absolute,
                                                     std::string_view systemDirectory);

// Brings the chosen directories of `typed` into their absolute form (AbsoluteDirectory against
// the current directory), derives the other five into `absolute`, and checks, before anything is
// made, that the interactive installation can make every one of its fifteen directories anew:
// none may exist or be made by an earlier step, each must fit the data files where they record
// it, and each must be possible to create. Gives the first refusal, or nothing when `absolute`
// is ready for the installation.
std::optional<DirectoryRefusal> CheckNewDirectories(const InstallPaths& typed,
                                                    InstallPaths& absolute);

inline constexpr std::string_view kMsgDirectoryExists = "Directory already exists ";
inline constexpr std::string_view kMsgDirectoryTooLong =
    "Directory name too long (80 characters at most): ";
inline constexpr std::string_view kMsgNoCurrentDirectory = "Current directory not found";
// Followed by the name of the field that is empty.
inline constexpr std::string_view kMsgNoDirectoryGiven = "No directory given for the ";
inline constexpr std::string_view kMsgDirectoryTwice = "Directory chosen twice: ";
inline constexpr std::string_view kMsgDirectoryHoldsAnother =
    "Directory contains another of the installation: ";
// Followed by the directory, ": " and the system's reason.
inline constexpr std::string_view kMsgUnableToCreateDirectory = "Unable to create ";

}  // namespace tavrix
