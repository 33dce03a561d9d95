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
    PrintLine(kMsgUnableToOpenArchive);
    return 1;
  }
  // An empty directory stays empty: the files then go to the current directory.
  std::string directory = directoryArg.empty() ? std::string() : AddSlash(directoryArg);
  PrintLine();
  PrintLine("Extracting Mask: \"" + mask + "\" to \"" + directory + "\"");
  // One writer per directory: an installation or another extract working there meanwhile
  // would mix its files with these. A destination that is missing gets nothing, as each
  // entry's failure tells.
  DirectoryLock lock;
  const std::string lockDirectory =
      directory.empty() ? CurrentDirectory().value_or(".") : directory;
  if (auto refusal = LockInstallation(lockDirectory, lock);
      refusal && DirectoryExists(lockDirectory)) {
    PrintLine(*refusal);
    return 1;
  }

  int matched = 0;
  bool failed = false;
  bool lastFailed = false;
  while (reader.FindNextEntry()) {
    lastFailed = false;
    if (!WildcardMatch(mask, reader.CurrentEntry().FileName, true)) {
      reader.SkipEntry();
      continue;
    }
    if (++matched == 1) PrintLine();
    lastFailed = !ExtractAndReport(reader, "Extracting: ", directory);
    failed |= lastFailed;
  }
  failed |= ReportDamage(reader, lastFailed);
  reader.CloseArchive();
  PrintLine();
  PrintLine("Operations complete");
  return failed ? 1 : 0;
}

}  // namespace tavrix
