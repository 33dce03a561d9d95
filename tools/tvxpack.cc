// tvxpack: builds, lists and checks install archives for the people who ship the package.
//
//   tvxpack create OUT.tvx [MANIFEST]   pack the files of a manifest (standard input if absent)
//   tvxpack list ARCHIVE                one line per entry: group, size, flag, name
//   tvxpack verify ARCHIVE              check the whole structure, name the first fault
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

#include "support/fd.h"
#include "support/replace_file.h"
#include "tools/manifest.h"
#include "tools/printable.h"
#include "tools/tvx_scan.h"
#include "tools/tvx_writer.h"

namespace tavrix {
namespace {

constexpr char kUsage[] =
    "usage: tvxpack create OUT.tvx [MANIFEST]\n"
    "       tvxpack list ARCHIVE\n"
    "       tvxpack verify ARCHIVE\n"
    "\n"
    "create  packs the files named by MANIFEST (standard input when absent) into OUT.tvx.\n"
    "        One file per line: GROUP FLAG PATH, separated by blanks. FLAG is 1 for a\n"
    "        program (extracted with mode 0777) and 0 for any other file. A relative PATH\n"
    "        is relative to the manifest's directory (to the working directory for standard\n"
    "        input); the entry is named after PATH's last component. Blank lines and lines\n"
    "        starting with \"#\" are ignored.\n"
    "list    prints one line per entry: group, size, x for a program or -, name.\n"
    "verify  checks the whole archive and reports the first fault with its byte offset.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void Complain(const std::string& message) {
  std::fprintf(stderr, "tvxpack: %s\n", message.c_str());
}

std::string ErrnoText() {
  return std::strerror(errno);
}

bool ReadAll(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadFull(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    if (n < static_cast<ssize_t>(sizeof buffer)) return true;
  }
}

int Create(const std::string& outPath, const std::optional<std::string>& manifestPath) {
  std::string text;
  std::string source = "<stdin>";
  std::string baseDir;
  if (manifestPath) {
    source = *manifestPath;
    UniqueFd manifest(::open(manifestPath->c_str(), O_RDONLY | O_CLOEXEC));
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

  // The archive takes its name only when complete, so a refused or failed run leaves whatever
  // stood there before.
  FileReplacement out;
  if (!out.Begin(outPath, {})) {
    errno = out.Error();
    Complain("cannot create " + outPath + ": " + ErrnoText());
    return 1;
  }
  const std::string header = EncodeArchiveHeader();
  if (!WriteAll(out.Descriptor(), header.data(), header.size())) {
    Complain("cannot write " + outPath + ": " + ErrnoText());
    return 1;
  }
  for (const ManifestItem& item : items) {
    const std::string where = source + ":" + std::to_string(item.line) + ": ";
    UniqueFd file(::open(item.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
      Complain(where + "cannot read " + Printable(item.path) + ": " + ErrnoText());
      return 1;
    }
    if (!S_ISREG(st.st_mode)) {
      Complain(where + Printable(item.path) + " is not a regular file");
      return 1;
    }
    PackEntry entry{item.name, item.group, st.st_size, item.executable};
    if (error = EntrySizeProblem(entry.size);
        !error.empty() || !WriteEntry(out.Descriptor(), entry, file.get(), error)) {
      Complain(where + Printable(item.path) + ": " + error);
      return 1;
    }
  }
  if (!out.Commit()) {
    errno = out.Error();
    Complain("cannot complete " + outPath + ": " + ErrnoText());
    return 1;
  }
  return 0;
}

// Opens an archive for list and verify; complains when it cannot.
UniqueFd OpenArchiveFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) Complain("cannot open " + path + ": " + ErrnoText());
  return fd;
}

void ReportFault(const std::string& path, const ScanResult& result) {
  Complain(path + ": offset " + std::to_string(result.faultOffset) + ": " + result.fault);
}

int List(const std::string& path) {
  UniqueFd fd = OpenArchiveFile(path);
  if (!fd.valid()) return 1;
  const ScanResult result = ScanArchive(fd.get(), false, [](const EntryHeader& entry) {
    std::printf("%-6s %10" PRId64 " %c %s\n", Printable(entry.GroupName).c_str(), entry.FileSize,
                entry.Executable ? 'x' : '-', Printable(entry.FileName).c_str());
  });
  std::fflush(stdout);
  if (result.faulty) {
    ReportFault(path, result);
    return 1;
  }
  return 0;
}

int Verify(const std::string& path) {
  UniqueFd fd = OpenArchiveFile(path);
  if (!fd.valid()) return 1;
  const ScanResult result = ScanArchive(fd.get(), true, [](const EntryHeader&) {});
  if (result.faulty) {
    ReportFault(path, result);
    return 1;
  }
  std::printf("%s: %" PRId64 " entries, %" PRId64 " data bytes, no faults\n", path.c_str(),
              result.entries, result.dataBytes);
  return 0;
}

int Main(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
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
  return tavrix::Main(std::vector<std::string>(argv + 1, argv + argc));
}
