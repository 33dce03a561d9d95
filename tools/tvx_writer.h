// Writing install archives, for the people who ship the package (the installer only reads
// them). Everything written here is what the archive reader accepts: the checks below refuse
// the fields that it would reject.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/checksum.h"

namespace tavrix {

struct PackEntry {
  std::string Name;  // the entry's file name, without a directory part
  std::string Group;
  std::int64_t Size = 0;
  bool Executable = false;
};

// Why the reader would refuse an entry with this name; empty when it accepts it.
std::string EntryNameProblem(std::string_view name);
// Why the reader would refuse an entry of this group; empty when it accepts it. An empty
// group is readable but belongs to no group the installer asks for, so it is refused too.
std::string EntryGroupProblem(std::string_view group);
// Why the size cannot be stored; empty when it can.
std::string EntrySizeProblem(std::int64_t size);

// The file header: signature, version, and four zero bytes.
std::string EncodeArchiveHeader();
// The entry header of an entry whose fields passed the checks above.
std::string EncodeEntryHeader(const PackEntry& entry);

// Writes the entry header and then exactly entry.size bytes read from source, in blocks, adding
// every byte written to hash when there is one. False with the reason in error when reading or
// writing fails or the source ends early.
bool WriteEntry(int out, const PackEntry& entry, int source, std::string& error,
                Sha256* hash = nullptr);

}  // namespace tavrix
