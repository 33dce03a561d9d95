#include "archive/check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "archive/checksum.h"
#include "archive/reader.h"
#include "support/fd.h"

namespace tavrix {

ArchiveCheck CheckChecksum(std::string_view baseName, std::string* checksumFault) {
  const std::string archive = std::string(baseName) + ".tvx";
  const std::size_t slash = archive.rfind('/');
  const std::string_view fileName =
      slash == std::string::npos ? archive : std::string_view(archive).substr(slash + 1);
  Sha256Digest expected;
  std::string fault;
  switch (ReadChecksumFile(archive + std::string(kChecksumSuffix), fileName, expected, fault)) {
    case ChecksumRead::kAbsent:
      return ArchiveCheck::kSound;
    case ChecksumRead::kUnusable:
      if (checksumFault != nullptr) *checksumFault = fault;
      return ArchiveCheck::kUnusableChecksum;
    case ChecksumRead::kRead:
      break;
  }
  UniqueFd file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return ArchiveCheck::kUnopenable;
  }
  Sha256Digest actual;
  if (HashFile(file.get(), actual) != 0) return ArchiveCheck::kDamaged;
  return actual == expected ? ArchiveCheck::kSound : ArchiveCheck::kMismatch;
}

ArchiveCheck CheckArchive(std::string_view baseName, ArchiveMap* map, std::string* checksumFault) {
  if (map != nullptr) *map = ArchiveMap();
  ArchiveReader reader;
  if (!reader.OpenArchive(baseName, tvx::kAllGroups)) return ArchiveCheck::kUnopenable;
  // The hash comes first: it reads every byte from the disk, and the walk of the headers that
  // follows finds them in memory. A changed byte is named as such even where it also breaks a
  // header.
  if (const ArchiveCheck checksum = CheckChecksum(baseName, checksumFault);
      checksum != ArchiveCheck::kSound) {
    return checksum;
  }
  if (map != nullptr) reader.MapWalk(*map);
  while (reader.FindNextEntry()) reader.SkipEntry();
  return reader.Damaged() ? ArchiveCheck::kDamaged : ArchiveCheck::kSound;
}

}  // namespace tavrix
