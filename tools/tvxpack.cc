// tvxpack: builds, lists and checks install archives for the people who ship the package.
//
//   tvxpack create OUT.tvx [MANIFEST]   pack the files of a manifest (standard input if absent),
//                                       with OUT.tvx.sha256 beside the archive
//   tvxpack list ARCHIVE                one line per entry: group, size, flag, name
//   tvxpack verify ARCHIVE              check the whole structure and the checksum, name the
//                                       first fault
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "support/fd.h"
#include "support/replace_file.h"
#include "tools/manifest.h"
#include "tools/printable.h"
#include "tools/tvx_scan.h"
#include "tools/tvx_writer.h"

namespace tavrix {
namespace {

// Printed to standard output with exit 0 when asked for, and to standard error with exit 2 on
// wrong arguments.
constexpr char kUsage[] =
    "usage: tvxpack create OUT.tvx [MANIFEST]\n"
    "       tvxpack list ARCHIVE\n"
    "       tvxpack verify ARCHIVE\n"
    "       tvxpack --help\n"
    "\n"
    "create  packs the files named by MANIFEST (standard input when absent) into OUT.tvx and\n"
    "        writes its SHA-256 beside it as OUT.tvx.sha256 (for sha256sum -c).\n"
    "        One file per line: GROUP FLAG PATH, separated by blanks; PATH is the rest of the\n"
    "        line and may hold spaces. GROUP is ROOT, DATA, TEXT, MENUS, SCRIPT or DOCS. FLAG\n"
    "        is 1 for a program (extracted with mode 0777) and 0 for any other file. A\n"
    "        relative PATH is relative to the manifest's directory (to the working directory\n"
    "        for standard input); the entry is named after PATH's last component, once in its\n"
    "        group. ROOT must hold tavrix.dat and DATA mbases.dat and fbases.dat. Blank lines\n"
    "        and lines starting with \"#\" are ignored.\n"
    "list    prints one line per entry: group, size, x for a program or -, name.\n"
    "verify  checks the whole archive, and ARCHIVE.sha256 when it is there, and reports the\n"
    "        first fault (with its byte offset where it has one).\n";

// Exit code 2 marks misuse, apart from 1 for a fault in the files.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Keeps what follows the last '/', so "dir/out.tvx" gives "out.tvx" and a path without a slash is
// returned whole.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Complain(const std::string& message) {
  std::fprintf(stderr, "tvxpack: %s\n", message.c_str());
}

// Reads errno when called, so callers call it directly after the failing call or after setting
// errno themselves.
std::string ErrnoText() {
  return std::strerror(errno);
}

// Appends read after read and treats the first read shorter than the buffer as the end of input.
// Input of exactly 65536 bytes therefore takes one more read that adds nothing.
bool ReadAll(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadFull(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    if (n < static_cast<ssize_t>(sizeof buffer)) return true;
  }
}

// Reads and parses the manifest, checks the package as a whole, and only then creates the two
// output files. It packs each item in manifest order and commits the archive before its checksum
// file. Any refusal returns 1 before a commit.
int Create(const std::string& outPath, const std::optional<std::string>& manifestPath) {
  std::string text;
  std::string source = "<stdin>";
  // Stays empty for standard input, so relative paths resolve against the working directory. For
  // "pkg/manifest.txt" it becomes "pkg/", slash included, ready to be prefixed to a path.
  std::string baseDir;
  if (manifestPath) {
    source = *manifestPath;
    UniqueFd manifest(::open(manifestPath->c_str(), O_RDONLY | O_CLOEXEC));
    // Covers both a failed open and a failed read; errno is still the one from the failing call.
    if (!manifest.valid() || !ReadAll(manifest.get(), text)) {
      Complain("cannot read " + source + ": " + ErrnoText());
      return 1;
    }
    if (const std::size_t slash = manifestPath->rfind('/'); slash != std::string::npos) {
      baseDir = manifestPath->substr(0, slash + 1);
    }
  } else if (!ReadAll(0, text)) {
    Complain("cannot read the manifest from standard input: " + ErrnoText());
    return 1;
  }

  std::vector<ManifestItem> items;
  int errorLine = 0;
  std::string error;
  if (!ParseManifest(text, baseDir, items, errorLine, error)) {
    Complain(source + ":" + std::to_string(errorLine) + ": " + error);
    return 1;
  }
  std::vector<PackageEntry> entries;
  for (const ManifestItem& item : items) entries.push_back({item.Group, item.Name});
  // A negative Index marks a fault of the whole package, such as a missing required file. With
  // where empty, the message reads "manifest.txt: no tavrix.dat ..."; with where "5:", it reads
  // "manifest.txt:5: ...".
  if (std::optional<PackageFault> fault = FindPackageFault(entries)) {
    const std::string where =
        fault->Index < 0 ? ""
                         : std::to_string(items[static_cast<std::size_t>(fault->Index)].Line) + ":";
    Complain(source + ":" + where + " " + fault->Text);
    return 1;
  }

  // The archive takes its name only when complete, so a refused or failed run leaves whatever
  // stood there before.
  FileReplacement out;
  // Begin returns an errno value or 0; the value is put in errno so that ErrnoText can word it.
  if (const int failure = out.Begin(outPath, {})) {
    errno = failure;
    Complain("cannot create " + outPath + ": " + ErrnoText());
    return 1;
  }
  // The checksum file names the archive as it stands beside it, as `sha256sum -c` looks for it.
  const std::string checksumPath = outPath + std::string(kChecksumSuffix);
  // Both files are begun before anything is written, so failing to create the second leaves
  // neither committed.
  FileReplacement checksumOut;
  if (const int failure = checksumOut.Begin(checksumPath, {})) {
    errno = failure;
    Complain("cannot create " + checksumPath + ": " + ErrnoText());
    return 1;
  }
  // The hash takes every byte written, header and entries, so the digest is that of the finished
  // archive.
  Sha256 hash;
  const std::string header = EncodeArchiveHeader();
  if (!WriteAll(out.Descriptor(), header.data(), header.size())) {
    Complain("cannot write " + outPath + ": " + ErrnoText());
    return 1;
  }
  hash.Add(header.data(), header.size());
  for (const ManifestItem& item : items) {
    const std::string where = source + ":" + std::to_string(item.Line) + ": ";
    // The size comes from fstat on the same descriptor that WriteEntry then reads, so size and
    // data come from one open file.
    UniqueFd file(::open(item.Path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
      Complain(where + "cannot read " + Printable(item.Path) + ": " + ErrnoText());
      return 1;
    }
    if (!S_ISREG(st.st_mode)) {
      Complain(where + Printable(item.Path) + " is not a regular file");
      return 1;
    }
    PackEntry entry{item.Name, item.Group, st.st_size, item.Executable};
    // error is set by EntrySizeProblem or, when that passes, by a failing WriteEntry. Either way
    // the same string ends the message.
    if (error = EntrySizeProblem(entry.Size);
        !error.empty() || !WriteEntry(out.Descriptor(), entry, file.get(), error, &hash)) {
      Complain(where + Printable(item.Path) + ": " + error);
      return 1;
    }
  }
  // The line names the archive without its directory, since `sha256sum -c` is run in the archive's
  // directory.
  const std::string line = ChecksumLine(hash.Finish(), FileNameOf(outPath));
  if (!WriteAll(checksumOut.Descriptor(), line.data(), line.size())) {
    Complain("cannot write " + checksumPath + ": " + ErrnoText());
    return 1;
  }
  // Both files are fully written before either is committed, so a write failure above commits
  // neither.
  if (const int failure = out.Commit()) {
    errno = failure;
    Complain("cannot complete " + outPath + ": " + ErrnoText());
    return 1;
  }
  // The archive is in place; a checksum file left from an earlier one would now refuse it.
  if (const int failure = checksumOut.Commit()) {
    errno = failure;
    Complain("cannot complete " + checksumPath + ": " + ErrnoText() + "; remove it or run again");
    return 1;
  }
  return 0;
}

// Opens an archive for list and verify; complains when it cannot.
UniqueFd OpenArchiveFile(const std::string& path) {
  // Both commands only read the archive, and the descriptor is closed when the UniqueFd goes.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) Complain("cannot open " + path + ": " + ErrnoText());
  return fd;
}

// Every scan fault carries an offset, so it is always printed.
void ReportFault(const std::string& path, const ScanResult& result) {
  Complain(path + ": offset " + std::to_string(result.faultOffset) + ": " + result.fault);
}

int List(const std::string& path) {
  UniqueFd fd = OpenArchiveFile(path);
  if (!fd.valid()) return 1;
  // Names are not checked, so list still shows entries that verify refuses. Entries are printed as
  // the scan reaches them, so those ahead of any damage still appear.
  const ScanResult result = ScanArchive(fd.get(), false, [](const EntryHeader& entry) {
    // The group is padded to six columns and the size to ten, and both names pass through
    // Printable before printing.
    std::printf("%-6s %10" PRId64 " %c %s\n", Printable(entry.GroupName).c_str(), entry.FileSize,
                entry.Executable ? 'x' : '-', Printable(entry.FileName).c_str());
  });
  // Flushed before any complaint on standard error, so the listing comes first when both streams
  // share a terminal.
  std::fflush(stdout);
  if (result.faulty) {
    ReportFault(path, result);
    return 1;
  }
  return 0;
}

// Checks in three steps: the checksum file if present, then the structure with name checks, then
// the package rules. It stops at the first step that fails.
int Verify(const std::string& path) {
  UniqueFd fd = OpenArchiveFile(path);
  if (!fd.valid()) return 1;
  // A changed byte is named as such, before the faults it may cause further on.
  const std::string checksumPath = path + std::string(kChecksumSuffix);
  Sha256Digest expected;
  std::string reason;
  // With no checksum file present, hashing is skipped and only the structure is checked.
  switch (ReadChecksumFile(checksumPath, FileNameOf(path), expected, reason)) {
    case ChecksumRead::kAbsent:
      break;
    case ChecksumRead::kUnusable:
      Complain(checksumPath + ": unusable checksum file: " + reason);
      return 1;
    case ChecksumRead::kRead: {
      Sha256Digest actual;
      // Hashing reads the whole file through fd; ScanArchive then reads at explicit offsets, so it
      // can use the same descriptor afterwards.
      if (const int error = HashFile(fd.get(), actual); error != 0) {
        errno = error;
        Complain(path + ": read error: " + ErrnoText());
        return 1;
      }
      if (actual != expected) {
        Complain(path + ": its SHA-256 does not match " + checksumPath);
        return 1;
      }
      break;
    }
  }
  std::vector<PackageEntry> entries;
  const ScanResult result = ScanArchive(fd.get(), true, [&entries](const EntryHeader& entry) {
    entries.push_back({entry.GroupName, entry.FileName});
  });
  if (result.faulty) {
    ReportFault(path, result);
    return 1;
  }
  if (std::optional<PackageFault> fault = FindPackageFault(entries)) {
    std::string where;
    // Index counts from 0, and the message counts from 1: index 3 is reported as "entry 4".
    if (fault->Index >= 0) {
      where = "entry " + std::to_string(fault->Index + 1) + " (\"" +
              Printable(entries[static_cast<std::size_t>(fault->Index)].Name) + "\"): ";
    }
    Complain(path + ": " + where + fault->Text);
    return 1;
  }
  std::printf("%s: %" PRId64 " entries, %" PRId64 " data bytes, no faults\n", path.c_str(),
              result.entries, result.dataBytes);
  return 0;
}

int Main(const std::vector<std::string>& args) {
  // Help is given only when it is the sole argument.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  // create takes the output path and at most one manifest; "create o m x" falls through to the
  // usage.
  if (command == "create" && args.size() <= 3) {
    return Create(args[1], args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt);
  }
  if (command == "list" && args.size() == 2) return List(args[1]);
  if (command == "verify" && args.size() == 2) return Verify(args[1]);
  return Usage();
}

}  // namespace
}  // namespace tavrix

int main(int argc, char** argv) {
  // Leaves out the program name, so args[0] is the command.
  return tavrix::Main(std::vector<std::string>(argv + 1, argv + argc));
}
