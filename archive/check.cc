#include "archive/check.h"

#include "archive/reader.h"

namespace tavrix {

ArchiveCheck CheckArchive(std::string_view baseName, ArchiveMap* map) {
  if (map != nullptr) *map = ArchiveMap();
  ArchiveReader reader;
  if (!reader.OpenArchive(baseName, tvx::kAllGroups)) return ArchiveCheck::kUnopenable;
  if (map != nullptr) reader.MapWalk(*map);
  while (reader.FindNextEntry()) reader.SkipEntry();
  return reader.Damaged() ? ArchiveCheck::kDamaged : ArchiveCheck::kSound;
}

}  // namespace tavrix
