#include "installer/entry_report.h"

#include "installer/console_out.h"
#include "installer/install_steps.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr int kShownPathWidth = 62;
constexpr std::string_view kMsgEntryFailed =
    "Error occured extracting file. Disk full or access denied?";

}  // namespace

bool ExtractAndReport(ArchiveReader& reader, std::string_view label, const std::string& directory) {
  PrintText(std::string(label) +
            ShortenPath(directory + reader.CurrentEntry().FileName, kShownPathWidth, ' '));
  if (reader.ExtractEntry(directory)) {
    PrintLine("OK");
    return true;
  }
  ReportEntryFailure(reader);
  return false;
}

void ReportEntryFailure(const ArchiveReader& reader) {
  PrintLine("ERROR");
  // Data cut short is the archive's fault, not the disk's.
  if (reader.Damaged()) {
    PrintLine(kMsgDamagedArchive);
    return;
  }
  PrintLine();
  PrintLine(kMsgEntryFailed);
  PrintLine();
}

bool ReportDamage(const ArchiveReader& reader, bool lastEntryFailed) {
  if (!reader.Damaged() || lastEntryFailed) return false;
  PrintLine(kMsgDamagedArchive);
  return true;
}

void ReportPackageFailure(const PackageFailure& failure) {
  if (failure.reason.empty()) {
    PrintLine(failure.message);
    return;
  }
  PrintErrorLine(failure.message);
  PrintErrorLine("  " + failure.reason);
}

}  // namespace tavrix
