#include "archive/reader.h"
#include "installer/console_out.h"
#include "installer/entry_report.h"
#include "installer/install_steps.h"
#include "installer/modes.h"
#include "support/files.h"
#include "support/wildcard.h"

namespace tavrix {

int ExtractMode(const std::string& mask, const std::string& directoryArg) {
  ArchiveReader reader;
  if (!reader.OpenArchive(kArchiveBaseName, tvx::kAllGroups)) {
    PrintLine(kMsgUnableToOpenArchive);
    return 1;
  }
  // A package with a checksum file is either the one shipped or refused whole; without one, what
  // is whole in a damaged archive is salvaged.
  if (auto failure = CheckPackageChecksum()) {
    ReportPackageFailure(*failure);
    return 1;
  }
  // An empty directory stays empty: the files then go to the current directory.
  std::string directory = directoryArg.empty() ? std::string() : AddSlash(directoryArg);
  PrintLine();
  PrintLine("Extracting Mask: \"" + mask + "\" to \"" + directory + "\"");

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
