#include "installer/entry_report.h"

#include <cerrno>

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
    PrintErrorLine(kMsgDamagedArchive);
    return;
  }
  PrintLine();
  PrintErrorLine(kMsgEntryFailed);
  PrintReason(reader.WriteError());
  PrintLine();
}

bool ReportDamage(const ArchiveReader& reader, bool lastEntryFailed) {
  if (!reader.Damaged() || lastEntryFailed) return false;
  PrintErrorLine(kMsgDamagedArchive);
  return true;
}

void PrintUnopenableArchive(std::string_view message) {
  PrintErrorLine(message);
  const int error = ArchiveOpenError();
  PrintReason(error);
  // The archive is looked for in the current directory only.
  if (error == ENOENT) PrintErrorLine(kMsgRunFromPackage);
}

void ReportPackageFailure(const PackageFailure& failure) {
  if (failure.Unopenable) return PrintUnopenableArchive(failure.Message);
  PrintErrorLine(failure.Message);
  if (!failure.Reason.empty()) PrintErrorLine("  " + failure.Reason);
}

}  // namespace tavrix
