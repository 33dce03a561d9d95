// Record layouts of the package's three data files, whose fields an installation patches.
// Each file is a sequence of fixed-size records with no header; a short string of capacity N
// takes N + 1 bytes (length byte, then N character bytes). Only the fields named here are
// read or written; every other byte belongs to the package's own programs and is kept.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrix::layout {

inline constexpr std::size_t kPathCapacity = 80;  // every directory field below

// tavrix.dat, the main configuration, in the system directory; only record 1 is used.
namespace config {
inline constexpr std::string_view kFileName = "tavrix.dat";
inline constexpr std::size_t kRecordSize = 8192;
inline constexpr std::size_t kDataVersion = 0;  // short string, capacity 8
inline constexpr std::size_t kDataVersionCapacity = 8;
inline constexpr std::string_view kDataVersionText = "1.12 A47";
inline constexpr std::size_t kZeroedInt = 9;  // 32-bit integer written as 0
inline constexpr std::size_t kSystemDir = 17;
inline constexpr std::size_t kDataDir = 98;
inline constexpr std::size_t kLogsDir = 179;
inline constexpr std::size_t kMsgBaseDir = 260;
inline constexpr std::size_t kThemeDir = 341;
inline constexpr std::size_t kSemaphoreDir = 584;
inline constexpr std::size_t kEchomailInDir = 665;
inline constexpr std::size_t kEchomailUnsecureDir = 746;
inline constexpr std::size_t kEchomailOutDir = 827;
inline constexpr std::size_t kUtf8Terminal = 1247;  // boolean byte
inline constexpr std::size_t kLocalQwkDir = 4974;
inline constexpr std::size_t kLocalQwkDir2 = 5055;
// Replace mode reads no further than the data directory field's end.
inline constexpr std::size_t kReplaceReadSize = 503;
}  // namespace config

// mbases.dat, one record per message base, in the data directory.
namespace mbases {
inline constexpr std::string_view kFileName = "mbases.dat";
inline constexpr std::size_t kRecordSize = 768;
inline constexpr std::size_t kDirectory = 179;  // capacity 80
}  // namespace mbases

// fbases.dat, one record per file base, in the data directory.
namespace fbases {
inline constexpr std::string_view kFileName = "fbases.dat";
inline constexpr std::size_t kRecordSize = 640;
inline constexpr std::size_t kName = 124;       // short string, read only
inline constexpr std::size_t kDirectory = 424;  // capacity 80
}  // namespace fbases

}  // namespace tavrix::layout
