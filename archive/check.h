// A check of an archive's whole structure before anything is written from it, so that a
// damaged package is refused while the disk is still as it was.
#pragma once

#include <string_view>

#include "archive/reader.h"

namespace tavrix {

enum class ArchiveCheck {
  kSound,       // every entry header is whole and the last entry ends where the file ends
  kUnopenable,  // absent, unreadable, not a regular file, or a wrong file header
  kDamaged,     // an entry header cut short or invalid, or data reaching past the end
};

// Walks every entry of baseName + ".tvx". Reads the entry headers only: each entry's data is
// passed over by its size, never read. With a map, the walk also tells where each group's
// entries lie: a sound archive leaves it complete, for the walks of single groups that follow.
ArchiveCheck CheckArchive(std::string_view baseName, ArchiveMap* map = nullptr);

}  // namespace tavrix
