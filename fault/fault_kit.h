// Helpers of the fault injection tests: what a run of the installer left on disk, the lines it
// prints for each file, and an installation for replace mode to work on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/snapshot.h"
#include "testkit/test_package.h"

namespace tavrix::fault {

// What a run left on disk, compared before and after.
using testkit::Directory;
using testkit::File;
using testkit::Node;
using testkit::Snapshot;
using testkit::Tree;

// The line that extract and replace mode print for one file: the label, the target path fitted
// to 62 columns, the result, and a line feed.
std::string FileLine(std::string_view label, const std::string& path, std::string_view result);

// The size of the largest regular file in dir (given without a trailing "/") that process pid
// holds open, or that any process does with pid 0; -1 when there is none. A file being written
// has no name yet or a hidden one, so it is found through the process's descriptors.
off_t OpenFileSize(const std::string& dir, pid_t pid = 0);

// The directories that an automated installation makes below its root, relative to it, with
// the default options.
const std::vector<std::string>& InstallDirectories();

// A package directory: the archive as install_data.tvx and the three documents.
using testpkg::WritePackage;

// A package whose archive holds txd, then tavrix of kBigSize bytes stored as a hole of a sparse
// file (it costs no disk), then tvedit and prompts.dat: a run stopped while it writes tavrix
// has written txd and none of the later ones.
inline constexpr std::int32_t kBigSize = 1 << 30;
inline constexpr char kSparseTxd[] = "#!/bin/sh\necho txd\n";
void WriteSparsePackage(const std::string& dir);

// An installation as replace mode finds it (testpkg::MakeInstallation) whose data directory is
// root/data/ (root ends in "/"), which exists.
void MakeInstallation(const std::string& root);

}  // namespace tavrix::fault
