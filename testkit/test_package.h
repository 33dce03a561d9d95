// A small package for the installer's tests: its archive is written byte by byte with the
// test kit (not by the reader's counterpart), and its data files carry recognisable filler
// so that a test can tell every byte the installer must keep from the bytes it writes.
#pragma once

#include <string>
#include <vector>

// A package test uses most of the kit: all of it comes with this header.
#include "testkit/testkit.h"

namespace tavrix::testpkg {

// Filler of a data file: byte i of the file is Filler(i), never 0.
char Filler(std::size_t index);
std::string FilledBytes(std::size_t size);

// A short string field: length byte and text, as the data files store it.
std::string ShortStringField(const std::string& bytes, std::size_t offset);

// fbases.dat with one record per name, the name stored at its name field.
std::string FileBases(const std::vector<std::string>& names);

// The archive of a whole package: the nine programs and tavrix.dat in ROOT, mbases.dat,
// fbases.dat and prompts.dat in DATA, theme.ini and display files in TEXT, and a file or
// two in MENUS, SCRIPT and DOCS.
testkit::ArchiveBuilder FullPackage();

// Every file that installing FullPackage() with the default directories leaves under the
// system directory (the three documents included), as sorted relative paths.
std::vector<std::string> InstalledFiles();

// The nine program names of the package.
const std::vector<std::string>& ProgramNames();

// Writes install_data.tvx and the three documents into dir.
void WritePackage(const std::string& dir, const testkit::ArchiveBuilder& archive);
void WritePackage(const testkit::TempDir& dir, const testkit::ArchiveBuilder& archive);

// An installation as replace mode finds it: the directory root (ending in "/", made here) holds
// a tavrix.dat whose data directory field names dataDir, and an old txd of mode 0700.
void MakeInstallation(const std::string& root, const std::string& dataDir);

// Runs build/install with the arguments in dir (umask 022).
testkit::RunResult RunInstaller(const std::string& dir, std::vector<std::string> args);

}  // namespace tavrix::testpkg
