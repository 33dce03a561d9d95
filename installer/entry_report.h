// The per-file and archive lines that the console modes share.
#pragma once

#include <string>
#include <string_view>

#include "archive/entry_writer.h"
#include "archive/reader.h"
#include "installer/install_steps.h"

namespace tavrix {

// Announces the current entry as label + its target path (fitted to 62 columns), writes it
// into the directory and ends the line with "OK", or "ERROR" and the error text.
EntryOutcome ExtractAndReport(ArchiveReader& reader, EntryWriter& writer, std::string_view label,
                              const std::string& directory);

// Ends the begun line of an entry that could not be written with "ERROR" and the failure's
// text.
void ReportEntryFailure(const EntryResult& result);

// Reports a damaged archive at the end of a walk, unless the entry just before the end
// failed: its failure leaves the read position inside its data, so the end that follows is
// a consequence already reported. True when damage was reported.
bool ReportDamage(const ArchiveReader& reader, EntryOutcome lastEntry);

// The message of an archive that cannot be opened, the system's reason and, for an archive
// that is not there, where the program looks for it.
void PrintUnopenableArchive(std::string_view message);
// A package refused before anything is written, on standard error: the message, then the
// reason indented below it (for an archive that cannot be opened, the system's reason and where
// the program looks for it).
void ReportPackageFailure(const PackageFailure& failure);

}  // namespace tavrix
