// A full structural check of an archive for the packaging tools: it walks every entry
// without reading data and names the first fault with its byte offset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/header.h"

namespace tavrix {

struct ScanResult {
  std::int64_t entries = 0;    // complete entries seen before the end or the fault
  std::int64_t dataBytes = 0;  // their data bytes
  bool faulty = false;
  std::int64_t faultOffset = 0;  // where in the file the fault lies
  std::string fault;
};

// Walks the archive open on fd from its first byte, calling onEntry for every complete
// entry in file order. It judges the file as the archive reader does; with checkNames it
// also counts a name that the reader would refuse to extract as a fault.
ScanResult ScanArchive(int fd, bool checkNames,
                       const std::function<void(const EntryHeader&)>& onEntry);

}  // namespace tavrix
