#include <sys/stat.h>

#include <cerrno>

#include "archive/entry_writer.h"
#include "archive/reader.h"
#include "installer/console_out.h"
#include "installer/entry_report.h"
#include "installer/install_paths.h"
#include "installer/install_steps.h"
#include "installer/modes.h"
#include "support/directory_lock.h"
#include "support/files.h"
#include "support/wildcard.h"

namespace tavrix {

int ExtractMode(const std::string& mask, const std::string& directoryArg) {
  ArchiveReader reader;
  if (!reader.OpenArchive(kArchiveBaseName, tvx::kAllGroups)) {
    PrintUnopenableArchive(kMsgUnableToOpenArchive);
    return 1;
  }
  // A package with a checksum file is either the one shipped or refused whole; without one, what
  // is whole in a damaged archive is salvaged.
  if (auto failure = CheckPackageChecksum()) {
    ReportPackageFailure(*failure);
    return 1;
  }
  // An empty directory stays empty: the files then go to the current directory, which the
  // heading names so that the operator sees where they went.
  std::string directory = directoryArg.empty() ? std::string() : AddSlash(directoryArg);
  const std::string shown =
      directory.empty() ? AddSlash(CurrentDirectory().value_or(".")) : directory;
  PrintLine();
  PrintLine("Extracting Mask: \"" + mask + "\" to \"" + shown + "\"");
  // A directory that ends in "\" is a prefix of the names, which go into the directory that
  // holds it.
  const std::size_t slash = directory.rfind('/');
  const std::string holder = directory.empty()            ? shown
                             : slash == std::string::npos ? std::string(".")
                                                          : directory.substr(0, slash + 1);
  // Refused before the first entry: a missing level would fail every entry alike.
  if (!directory.empty()) {
    struct stat st;
    const int error = ::stat(holder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) {
      PrintErrorLine("Destination directory not found: " + directory);
      PrintReason(error);
      return 1;
    }
  }
  // One writer per directory: an installation or another extract working there meanwhile
  // would mix its files with these.
  DirectoryLock lock;
  if (auto refusal = LockInstallation(holder, lock)) {
    PrintErrorLine(*refusal);
    return 1;
  }

  EntryWriter writer;
  int matched = 0;
  bool failed = false;
  EntryOutcome last = EntryOutcome::kDone;
  while (reader.FindNextEntry()) {
    last = EntryOutcome::kDone;
    if (!WildcardMatch(mask, reader.CurrentEntry().FileName, true)) {
      reader.SkipEntry();
      continue;
    }
    if (++matched == 1) PrintLine();
    last = ExtractAndReport(reader, writer, "Extracting: ", directory);
    failed |= last != EntryOutcome::kDone;
  }
  failed |= ReportDamage(reader, last);
  reader.CloseArchive();
  // Damage already tells why an entry may be missing.
  if (matched == 0 && !reader.Damaged()) {
    PrintErrorLine("No entry matches " + mask);
    return 1;
  }
  PrintLine();
  PrintLine("Operations complete");
  return failed ? 1 : 0;
}

}  // namespace tavrix
