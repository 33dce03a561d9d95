// A check of an archive's whole structure before anything is written from it, so that a
// damaged package is refused while the disk is still as it was.
#pragma once

#include <string>
#include <string_view>

#include "archive/reader.h"

namespace tavrix {

enum class ArchiveCheck {
  kSound,             // every entry header is whole and the last entry ends where the file ends
  kUnopenable,        // absent, unreadable, not a regular file, or a wrong file header
  kDamaged,           // an entry header cut short or invalid, or data reaching past the end
  kMismatch,          // the archive's SHA-256 is not the one its checksum file holds
  kUnusableChecksum,  // a checksum file that holds no checksum of this archive
};

// Walks every entry of baseName + ".tvx". Reads the entry headers only: each entry's data is
// passed over by its size, never read. With a map, the walk also tells where each group's
// entries lie: a sound archive leaves it complete, for the walks of single groups that follow.
// When a checksum file (baseName + ".tvx.sha256") is there, every byte of the archive is read
// once first and its hash compared; for kUnusableChecksum, checksumFault tells why.
ArchiveCheck CheckArchive(std::string_view baseName, ArchiveMap* map = nullptr,
                          std::string* checksumFault = nullptr);

// For an archive whose checksum file is there: kSound when it matches, else kMismatch,
// kUnusableChecksum (with checksumFault) or kUnopenable. Without the file: kSound.
ArchiveCheck CheckChecksum(std::string_view baseName, std::string* checksumFault = nullptr);

}  // namespace tavrix
