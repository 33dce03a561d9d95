/*
 * Builds an installable test package: an archive of programs, data and theme files, plus three
 * documents beside it. It also provides the sorted list of files an install should leave, an
 * existing installation to upgrade, and a way to run the installer in a package directory.
 */
#include "testkit/test_package.h"

#include <sys/stat.h>

#include <algorithm>

#include "installer/data_layout.h"
#include "support/coding.h"
#include "support/strings.h"
#include "testkit/files.h"

namespace tavrix::testpkg {

char Filler(std::size_t index) {
  // Values run from 1 to 251 and are never zero: index 250 gives 251, and index 251 gives 1 again.
  return static_cast<char>(1 + index % 251);
}

std::string FilledBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = Filler(i);
  return bytes;
}

std::string ShortStringField(const std::string& bytes, std::size_t offset) {
  return GetShortString(bytes, offset);
}

std::string FileBases(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    // Each record starts filled and then gets its name at the name field, so bytes outside the
    // name stay non-zero.
    std::string record = FilledBytes(layout::fbases::kRecordSize);
    PutShortString(record, layout::fbases::kName, kShortStringMax, name);
    bytes += record;
  }
  return bytes;
}

const std::vector<std::string>& ProgramNames() {
  static const std::vector<std::string> names{"txd",     "tvtool",  "tavrix", "linemon", "tvconv",
                                              "ftnsync", "pktsync", "tvcomp", "tvedit"};
  return names;
}

std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files = {"data/fbases.dat",
                                    "data/mbases.dat",
                                    "data/prompts.dat",
                                    "docs/sysop.txt",
                                    "docs/unix.install.txt",
                                    "docs/upgrade.txt",
                                    "docs/whatsnew.txt",
                                    "tavrix.dat",
                                    "themes/default/menus/main.mnu",
                                    "themes/default/scripts/newuser.mps",
                                    "themes/default/text/logon.asc",
                                    "themes/default/text/userchat.ans",
                                    "themes/default/theme.ini"};
  files.insert(files.end(), ProgramNames().begin(), ProgramNames().end());
  // Sorted, so the list can be compared with a sorted listing of the install directory.
  std::sort(files.begin(), files.end());
  return files;
}

testkit::ArchiveBuilder FullPackage() {
  testkit::ArchiveBuilder archive;
  for (const std::string& name : ProgramNames()) {
    archive.Add(name, "ROOT", "#!/bin/sh\necho " + name + "\n", true);
  }
  archive.Add("tavrix.dat", "ROOT", FilledBytes(layout::config::kRecordSize));
  // Three whole records of filler bytes.
  archive.Add("mbases.dat", "DATA", FilledBytes(3 * layout::mbases::kRecordSize));
  archive.Add("fbases.dat", "DATA", FileBases({"uploads", "utils"}));
  archive.Add("prompts.dat", "DATA", "prompts v2");
  archive.Add("theme.ini", "TEXT", "[theme]\nname=default\n");
  archive.Add("userchat.ans", "TEXT", "chat");
  archive.Add("logon.asc", "TEXT", "logon");
  archive.Add("main.mnu", "MENUS", "menu");
  archive.Add("newuser.mps", "SCRIPT", "script");
  archive.Add("sysop.txt", "DOCS", "sysop guide");
  return archive;
}

void WritePackage(const std::string& dir, const testkit::ArchiveBuilder& archive) {
  // The archive is named install_data.tvx, and the three documents are written as plain files
  // beside it.
  archive.WriteTo(dir + "/install_data.tvx");
  testkit::WriteFile(dir + "/whatsnew.txt", "what is new\n");
  testkit::WriteFile(dir + "/upgrade.txt", "how to upgrade\n");
  testkit::WriteFile(dir + "/unix.install.txt", "installing on unix\n");
}

void WritePackage(const testkit::TempDir& dir, const testkit::ArchiveBuilder& archive) {
  WritePackage(dir.path(), archive);
}

void MakeInstallation(const std::string& root, const std::string& dataDir) {
  ::mkdir(root.c_str(), 0755);
  std::string config = FilledBytes(layout::config::kRecordSize);
  PutShortString(config, layout::config::kDataDir, layout::kPathCapacity, dataDir);
  // root is joined to names with no separator, so it must end with "/".
  testkit::WriteFile(root + "tavrix.dat", config);
  testkit::WriteFile(root + "txd", "old txd", 0700);
}

testkit::RunResult RunInstaller(const std::string& dir, std::vector<std::string> args) {
  testkit::RunOptions options;
  options.argv = {testkit::InstallProgram()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = dir;
  // Umask 022 gives the created files predictable modes.
  options.umask = 022;
  return testkit::Run(options);
}

}  // namespace tavrix::testpkg
