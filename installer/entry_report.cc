/*
 * Prints the console lines for each archive entry and for failures of the whole archive.
 * ExtractAndReport opens an entry's line, extracts it through the writer, and ends the line with
 * OK or passes the result to ReportEntryFailure. ReportDamage runs once after the walk with the
 * last entry's outcome.
 */
#include "installer/entry_report.h"

#include <cerrno>

#include "installer/console_out.h"
#include "installer/install_steps.h"
#include "support/strings.h"

namespace tavrix {

namespace {

// The entry's target path is fitted to this width, with a space as the fill character.
constexpr int kShownPathWidth = 62;
constexpr std::string_view kMsgEntryFailed =
    "Error occured extracting file. Disk full or access denied?";

}  // namespace

EntryOutcome ExtractAndReport(ArchiveReader& reader, EntryWriter& writer, std::string_view label,
                              const std::string& directory) {
  PrintText(std::string(label) +
            ShortenPath(directory + reader.CurrentEntry().FileName, kShownPathWidth, ' '));
  const EntryResult result = writer.Extract(reader, directory);
  if (result.Outcome == EntryOutcome::kDone) {
    PrintLine("OK");
  } else {
    ReportEntryFailure(result);
  }
  return result.Outcome;
}

void ReportEntryFailure(const EntryResult& result) {
  PrintLine("ERROR");
  // Data cut short is the archive's fault, not the disk's.
  if (result.Outcome == EntryOutcome::kDamaged) {
    PrintErrorLine(kMsgDamagedArchive);
    return;
  }
  PrintLine();
  PrintErrorLine(kMsgEntryFailed);
  PrintReason(result.Error);
  PrintLine();
}

bool ReportDamage(const ArchiveReader& reader, EntryOutcome lastEntry) {
  // If the entry just before the end failed, it was already reported, so false is returned and
  // nothing is printed.
  if (!reader.Damaged() || lastEntry != EntryOutcome::kDone) return false;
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
  // For an archive that cannot be opened, the system's reason is printed instead of
  // failure.Reason.
  if (failure.Unopenable) return PrintUnopenableArchive(failure.Message);
  PrintErrorLine(failure.Message);
  if (!failure.Reason.empty()) PrintErrorLine("  " + failure.Reason);
}

}  // namespace tavrix
